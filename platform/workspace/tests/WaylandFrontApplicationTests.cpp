#include "ForeignToplevelTracker.h"

#include "FakeCompositor.h"

#include <MainLoop.h>
#include <Platform/WaylandConnection.h>
#include <Platform/WorkspaceImpl.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace Platform {
namespace {

class WaylandFrontApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No X server: every answer comes from the compositor's list.
        m_display = qgetenv("DISPLAY");
        ::unsetenv("DISPLAY");
        Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open(m_compositor.socketName());
        ASSERT_TRUE(connection) << connection.error().message;
        m_connection = *connection;
        ASSERT_TRUE(m_applications.isValid());
        QFile entry(m_applications.filePath("org.keepassxc.KeePassXC.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=KeePassXC\nIcon=keepassxc\nExec=keepassxc\n");
    }

    void TearDown() override
    {
        if (!m_display.isEmpty())
            ::setenv("DISPLAY", m_display.constData(), 1);
    }

    std::shared_ptr<ApplicationResolver> resolver() const
    {
        return std::make_shared<ApplicationResolver>(QStringList { m_applications.path() });
    }

    FakeCompositor m_compositor;
    std::shared_ptr<WaylandConnection> m_connection;
    QTemporaryDir m_applications;
    QByteArray m_display;
};

TEST_F(WaylandFrontApplicationTest, FollowsTheActivatedToplevel)
{
    const std::unique_ptr<ForeignToplevelTracker> tracker = ForeignToplevelTracker::open(m_connection);
    ASSERT_TRUE(tracker);
    int changes = 0;
    tracker->addChangeListener([&changes] { ++changes; });

    const int editor = m_compositor.openToplevel("org.keepassxc.KeePassXC");
    const int terminal = m_compositor.openToplevel("foot");
    m_compositor.activateToplevel(terminal);
    ASSERT_TRUE(runMainLoopUntil([&] { return tracker->activeAppId() == QString("foot"); }));
    m_compositor.activateToplevel(editor);
    ASSERT_TRUE(runMainLoopUntil([&] { return tracker->activeAppId() == QString("org.keepassxc.KeePassXC"); }));
    m_compositor.closeToplevel(editor);
    ASSERT_TRUE(runMainLoopUntil([&] { return !tracker->activeAppId(); }));
    EXPECT_EQ(tracker->lastForeignAppId(), QString("org.keepassxc.KeePassXC"));
    EXPECT_GE(changes, 3);
}

TEST_F(WaylandFrontApplicationTest, ATrackerOpenedLaterSeesTheWindowsAlreadyThere)
{
    const int terminal = m_compositor.openToplevel("foot");
    m_compositor.activateToplevel(terminal);
    const std::unique_ptr<ForeignToplevelTracker> tracker = ForeignToplevelTracker::open(m_connection);
    ASSERT_TRUE(tracker);
    EXPECT_TRUE(runMainLoopUntil([&] { return tracker->activeAppId() == QString("foot"); }));
}

struct AppIdCase {
    const char* name;
    const char* appId;
    const char* bundleIdentifier;
    const char* localizedName;
};

const AppIdCase kAppIdCases[] = {
    { "desktop_file_id_names_the_entry", "org.keepassxc.KeePassXC", "org.keepassxc.KeePassXC", "KeePassXC" },
    { "app_id_without_an_entry_stands_for_itself", "foot", "foot", "foot" },
};

class WaylandAppIdTest : public WaylandFrontApplicationTest, public testing::WithParamInterface<AppIdCase> {};

TEST_P(WaylandAppIdTest, TheWorkspaceNamesTheActiveWaylandApplicationThroughTheResolver)
{
    const WorkspaceImpl workspace(resolver(), m_connection);
    std::vector<std::optional<RunningApplication>> told;
    auto subscription = workspace.frontApplicationPublisher().sink([&told](std::optional<RunningApplication> application) {
        told.push_back(std::move(application));
    });
    m_compositor.activateToplevel(m_compositor.openToplevel(GetParam().appId));
    ASSERT_TRUE(runMainLoopUntil([&] { return workspace.frontApplication().has_value(); }));
    const RunningApplication front = *workspace.frontApplication();
    EXPECT_EQ(front.bundleIdentifier, GetParam().bundleIdentifier);
    EXPECT_EQ(front.localizedName, GetParam().localizedName);
    ASSERT_TRUE(runMainLoopUntil([&] { return !told.empty() && told.back() == front; }));
    EXPECT_EQ(workspace.menuBarOwningApplication(), front);
}

INSTANTIATE_TEST_SUITE_P(AppIds, WaylandAppIdTest, testing::ValuesIn(kAppIdCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WaylandFrontApplicationTest, OurOwnWindowInFrontLeavesTheRememberedApplicationAsItWas)
{
    const WorkspaceImpl workspace(resolver(), m_connection);
    EXPECT_FALSE(workspace.frontApplication());
    m_compositor.activateToplevel(m_compositor.openToplevel("org.keepassxc.KeePassXC"));
    ASSERT_TRUE(runMainLoopUntil([&] { return workspace.frontApplication().has_value(); }));
    m_compositor.activateToplevel(m_compositor.openToplevel(QCoreApplication::applicationName()));
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto front = workspace.frontApplication();
        return front && front->bundleIdentifier != "org.keepassxc.KeePassXC";
    }));
    const std::optional<RunningApplication> remembered = workspace.menuBarOwningApplication();
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->bundleIdentifier, "org.keepassxc.KeePassXC");
}

} // namespace
} // namespace Platform
