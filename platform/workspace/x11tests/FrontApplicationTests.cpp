#include "X11FrontApplicationMonitor.h"

#include <MainLoop.h>
#include <Platform/WorkspaceImpl.h>

#include <QDir>
#include <QGuiApplication>
#include <QWindow>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace Platform;

namespace {

constexpr QRgb kDesktopIconColor = 0xff2040c0;
constexpr std::uint32_t kWindowIconColor = 0xffc02020;

// A client of its own, apart from Qt's and the monitor's, that makes plain
// windows the way any program would and writes root properties as the window
// manager does.
class X11Client {
public:
    X11Client()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~X11Client() { xcb_disconnect(m_connection); }
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool isConnected() const { return xcb_connection_has_error(m_connection) == 0; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name) const
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    }

    // A round trip: everything sent before it has been handled by the server,
    // and the events it caused are on their way to every client.
    void sync() const { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    void setActiveWindow(xcb_window_t window) const
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
            32, 1, &window);
        sync();
    }

    void deleteActiveWindow() const
    {
        xcb_delete_property(m_connection, m_root, atom("_NET_ACTIVE_WINDOW"));
        sync();
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root { XCB_WINDOW_NONE };
};

struct WindowSetup {
    QByteArray instance;
    QByteArray className;
    QByteArray gtkApplicationId;
    std::vector<std::uint32_t> icon; // _NET_WM_ICON words
    bool hasEmptyIcon { false }; // _NET_WM_ICON set, with no words at all
};

// A mapped top-level window with the given class and hints, and this
// process's pid; destroyed with the object.
class TestWindow {
public:
    TestWindow(const X11Client& client, const WindowSetup& setup)
        : m_client(client)
        , m_id(xcb_generate_id(client.connection()))
    {
        xcb_connection_t* connection = client.connection();
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_id, client.root(), 10, 10, 200, 120, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray wmClass = setup.instance + '\0' + setup.className + '\0';
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            static_cast<std::uint32_t>(wmClass.size()), wmClass.constData());
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_id, client.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
            32, 1, &pid);
        if (!setup.gtkApplicationId.isEmpty())
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_id, client.atom("_GTK_APPLICATION_ID"),
                client.atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(setup.gtkApplicationId.size()),
                setup.gtkApplicationId.constData());
        if (!setup.icon.empty())
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_id, client.atom("_NET_WM_ICON"),
                XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(setup.icon.size()), setup.icon.data());
        else if (setup.hasEmptyIcon)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_id, client.atom("_NET_WM_ICON"),
                XCB_ATOM_CARDINAL, 32, 0, nullptr);
        xcb_map_window(connection, m_id);
        client.sync();
    }
    ~TestWindow()
    {
        xcb_destroy_window(m_client.connection(), m_id);
        m_client.sync();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    xcb_window_t id() const { return m_id; }

    bool isViewable() const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(m_client.connection(),
                xcb_get_window_attributes(m_client.connection(), m_id), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Asks the window manager to activate the window, as a pager or a user's
    // click would, and waits until it has.
    testing::AssertionResult activate() const
    {
        if (!runMainLoopUntil([&] { return isViewable(); }, kWindowManagerDeadline))
            return testing::AssertionFailure() << "the window was never mapped";
        const int status = QProcess::execute(QStringLiteral("xdotool"),
            { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_id) });
        if (status != 0)
            return testing::AssertionFailure() << "xdotool windowactivate exited with " << status;
        return testing::AssertionSuccess();
    }

private:
    const X11Client& m_client;
    xcb_window_t m_id;
};

std::vector<std::uint32_t> solidIcon(std::uint32_t side, std::uint32_t color)
{
    std::vector<std::uint32_t> words { side, side };
    words.insert(words.end(), std::size_t { side } * side, color);
    return words;
}

QString describe(const std::optional<RunningApplication>& application)
{
    return application ? application->bundleIdentifier : QStringLiteral("(none)");
}

// Each test gets its own applications folder holding one desktop file, for
// the class "TolvanProbe", whose icon is a file of the test's.
class FrontApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_client.isConnected()) << "these tests need an X server (run them through with-xvfb.sh)";
        const QString applications = m_dir.filePath(QStringLiteral("applications"));
        ASSERT_TRUE(QDir().mkpath(applications));
        QImage icon(64, 64, QImage::Format_ARGB32);
        icon.fill(QColor::fromRgba(kDesktopIconColor));
        const QString iconPath = m_dir.filePath(QStringLiteral("probe.png"));
        ASSERT_TRUE(icon.save(iconPath, "PNG"));
        QFile desktopFile(applications + QStringLiteral("/org.example.TolvanProbe.desktop"));
        ASSERT_TRUE(desktopFile.open(QIODevice::WriteOnly));
        desktopFile.write("[Desktop Entry]\nType=Application\nName=Tolvan Probe\nExec=false\nStartupWMClass=TolvanProbe\n"
                          "Icon="
            + QFile::encodeName(iconPath) + "\n");
        desktopFile.close();
        m_resolver = std::make_shared<ApplicationResolver>(QStringList { applications }, QLocale::c());
    }

    // Waits until the answer names the expected bundle identifier (or none);
    // the window manager may still be updating the active window.
    template<typename Ask>
    testing::AssertionResult reports(Ask ask, const QString& expected)
    {
        std::optional<RunningApplication> last;
        const bool matched = runMainLoopUntil([&] {
            last = ask();
            return expected.isEmpty() ? !last.has_value() : last && last->bundleIdentifier == expected;
        }, kWindowManagerDeadline);
        if (matched)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "front application is " << describe(last).toStdString() << ", expected "
                                           << (expected.isEmpty() ? "(none)" : expected.toStdString());
    }

    QTemporaryDir m_dir;
    X11Client m_client;
    std::shared_ptr<ApplicationResolver> m_resolver;
};

TEST_F(FrontApplicationTest, ActivatedWindowIsReportedWithItsDesktopFile)
{
    WorkspaceImpl workspace(m_resolver);
    TestWindow probe(m_client, { "tolvan-probe", "TolvanProbe", {}, solidIcon(32, kWindowIconColor) });
    ASSERT_TRUE(probe.activate());

    ASSERT_TRUE(reports([&] { return workspace.frontApplication(); }, "org.example.TolvanProbe"));
    const RunningApplication application = *workspace.frontApplication();
    EXPECT_EQ(application.localizedName, "Tolvan Probe");
    EXPECT_EQ(application.pid, std::int64_t { ::getpid() });
    ASSERT_EQ(application.icon.size(), QSize(RunningApplication::kIconSide, RunningApplication::kIconSide));
    // The desktop file's icon wins over the window's own.
    EXPECT_EQ(application.icon.pixel(64, 64), kDesktopIconColor);
}

TEST_F(FrontApplicationTest, FollowsActivationAcrossApplications)
{
    WorkspaceImpl workspace(m_resolver);
    TestWindow probe(m_client, { "tolvan-probe", "TolvanProbe", {}, {} });
    TestWindow other(m_client, { "other-probe", "OtherProbe", {}, solidIcon(48, kWindowIconColor) });
    TestWindow gtk(m_client, { "gtk-probe", "GtkProbe", "org.example.GtkProbe", {} });

    ASSERT_TRUE(probe.activate());
    EXPECT_TRUE(reports([&] { return workspace.frontApplication(); }, "org.example.TolvanProbe"));

    // No desktop file claims this class: its class name and the window's
    // own icon stand in.
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(reports([&] { return workspace.frontApplication(); }, "OtherProbe"));
    const RunningApplication application = *workspace.frontApplication();
    EXPECT_EQ(application.localizedName, "OtherProbe");
    EXPECT_EQ(application.icon.pixel(64, 64), kWindowIconColor);

    ASSERT_TRUE(gtk.activate());
    EXPECT_TRUE(reports([&] { return workspace.frontApplication(); }, "org.example.GtkProbe"));

    ASSERT_TRUE(probe.activate());
    EXPECT_TRUE(reports([&] { return workspace.frontApplication(); }, "org.example.TolvanProbe"));
}

TEST_F(FrontApplicationTest, EmptyWindowIconGivesTheGenericIcon)
{
    WorkspaceImpl workspace(m_resolver);
    TestWindow probe(m_client, { "empty-icon-probe", "EmptyIconProbe", {}, {}, true });
    ASSERT_TRUE(probe.activate());

    ASSERT_TRUE(reports([&] { return workspace.frontApplication(); }, "EmptyIconProbe"));
    const RunningApplication application = *workspace.frontApplication();
    ASSERT_EQ(application.icon.size(), QSize(RunningApplication::kIconSide, RunningApplication::kIconSide));
    EXPECT_NE(application.icon.pixel(64, 64), kWindowIconColor);
}

TEST_F(FrontApplicationTest, NoActiveWindowIsNoApplication)
{
    WorkspaceImpl workspace(m_resolver);
    {
        TestWindow probe(m_client, { "tolvan-probe", "TolvanProbe", {}, {} });
        ASSERT_TRUE(probe.activate());
        ASSERT_TRUE(reports([&] { return workspace.frontApplication(); }, "org.example.TolvanProbe"));
    }
    // The last window is gone: the window manager names no active window.
    EXPECT_TRUE(reports([&] { return workspace.frontApplication(); }, QString()));
}

TEST_F(FrontApplicationTest, BriefZeroWhileFocusMovesKeepsTheApplication)
{
    std::unique_ptr<X11FrontApplicationMonitor> monitor
        = X11FrontApplicationMonitor::open(m_resolver, std::chrono::hours(1));
    ASSERT_TRUE(monitor);
    TestWindow probe(m_client, { "tolvan-probe", "TolvanProbe", {}, {} });
    TestWindow other(m_client, { "other-probe", "OtherProbe", {}, {} });
    ASSERT_TRUE(probe.activate());
    ASSERT_TRUE(reports([&] { return monitor->frontApplication(); }, "org.example.TolvanProbe"));

    m_client.setActiveWindow(XCB_WINDOW_NONE);
    ASSERT_TRUE(runMainLoopUntil([&] {
        monitor->tracker()->refresh();
        return monitor->tracker()->activeWindow() == std::optional<xcb_window_t>(XCB_WINDOW_NONE);
    })) << "the monitor never saw the active window turn to none";
    EXPECT_EQ(describe(monitor->frontApplication()), "org.example.TolvanProbe");

    m_client.setActiveWindow(other.id());
    EXPECT_TRUE(reports([&] { return monitor->frontApplication(); }, "OtherProbe"));

    // Without a window manager the property is gone: nothing is bridged.
    m_client.deleteActiveWindow();
    EXPECT_TRUE(reports([&] { return monitor->frontApplication(); }, QString()));
    ASSERT_TRUE(probe.activate());
}

TEST_F(FrontApplicationTest, ZeroLastingPastTheGraceIsNoApplication)
{
    std::unique_ptr<X11FrontApplicationMonitor> monitor
        = X11FrontApplicationMonitor::open(m_resolver, std::chrono::milliseconds(0));
    ASSERT_TRUE(monitor);
    TestWindow probe(m_client, { "tolvan-probe", "TolvanProbe", {}, {} });
    ASSERT_TRUE(probe.activate());
    ASSERT_TRUE(reports([&] { return monitor->frontApplication(); }, "org.example.TolvanProbe"));

    m_client.setActiveWindow(XCB_WINDOW_NONE);
    EXPECT_TRUE(reports([&] { return monitor->frontApplication(); }, QString()));
    ASSERT_TRUE(probe.activate());
}

using FrontApplicationDeathTest = FrontApplicationTest;

// The monitor's connection and window state belong to the main thread in
// every build: opening it, or asking it, from another thread stops the
// process naming the function. Each child runs afresh, with a connection of
// its own.
TEST_F(FrontApplicationDeathTest, OpeningTheMonitorOffTheMainThreadStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([&] { (void)X11FrontApplicationMonitor::open(m_resolver); }).join(),
        "X11FrontApplicationMonitor::open.* must be called on the main thread");
}

TEST_F(FrontApplicationDeathTest, AskingTheMonitorOffTheMainThreadStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto monitor = X11FrontApplicationMonitor::open(m_resolver);
            if (monitor)
                std::thread([&] { (void)monitor->frontApplication(); }).join();
        },
        "X11FrontApplicationMonitor::frontApplication.* must be called on the main thread");
}

TEST_F(FrontApplicationDeathTest, AskingTheWorkspaceOffTheMainThreadStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            WorkspaceImpl workspace(m_resolver);
            std::thread([&] { (void)workspace.frontApplication(); }).join();
        },
        "WorkspaceImpl::frontApplication.* must be called on the main thread");
}

} // namespace

namespace Platform {
namespace {

// A window of this process itself, as our panel is.
class OwnWindow {
public:
    OwnWindow()
    {
        m_window.setTitle(QStringLiteral("own"));
        m_window.resize(160, 100);
        m_window.show();
    }
    testing::AssertionResult activate()
    {
        m_window.requestActivate();
        if (!runMainLoopUntil([&] { return QGuiApplication::focusWindow() == &m_window; }, kWindowManagerDeadline))
            return testing::AssertionFailure() << "our window never became active";
        return testing::AssertionSuccess();
    }
    xcb_window_t id() const { return static_cast<xcb_window_t>(m_window.winId()); }

private:
    QWindow m_window;
};

TEST_F(FrontApplicationTest, TheMenuBarOwnerIsTheLastActiveWindowThatIsNotOurs)
{
    WorkspaceImpl workspace(m_resolver);
    EXPECT_FALSE(workspace.menuBarOwningApplication().has_value());
    OwnWindow own;
    ASSERT_TRUE(own.activate());
    EXPECT_FALSE(workspace.menuBarOwningApplication().has_value());

    auto probe = std::make_unique<TestWindow>(m_client, WindowSetup { "tolvan-probe", "TolvanProbe", {}, {} });
    ASSERT_TRUE(probe->activate());
    ASSERT_TRUE(reports([&] { return workspace.menuBarOwningApplication(); }, "org.example.TolvanProbe"));

    // Our own window in front does not take the place of the probe.
    ASSERT_TRUE(own.activate());
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto front = workspace.frontApplication();
        return !front || front->bundleIdentifier != "org.example.TolvanProbe";
    }));
    EXPECT_TRUE(reports([&] { return workspace.menuBarOwningApplication(); }, "org.example.TolvanProbe"));

    TestWindow other(m_client, { "other-probe", "OtherProbe", {}, {} });
    ASSERT_TRUE(other.activate());
    // The monitor reads the property when its event comes in: it must have
    // seen the other window in front before ours replaces it.
    ASSERT_TRUE(reports([&] { return workspace.frontApplication(); }, "OtherProbe"));
    ASSERT_TRUE(own.activate());
    EXPECT_TRUE(reports([&] { return workspace.menuBarOwningApplication(); }, "OtherProbe"));

    // A remembered window that has closed names nothing.
    ASSERT_TRUE(probe->activate());
    ASSERT_TRUE(reports([&] { return workspace.menuBarOwningApplication(); }, "org.example.TolvanProbe"));
    ASSERT_TRUE(own.activate());
    probe.reset();
    EXPECT_TRUE(reports([&] { return workspace.menuBarOwningApplication(); }, QString()));
}

TEST_F(FrontApplicationTest, ThePublisherGivesTheApplicationInFrontThenEachChange)
{
    WorkspaceImpl workspace(m_resolver);
    TestWindow probe(m_client, { "tolvan-probe", "TolvanProbe", {}, {} });
    TestWindow other(m_client, { "other-probe", "OtherProbe", {}, {} });
    ASSERT_TRUE(probe.activate());
    ASSERT_TRUE(reports([&] { return workspace.frontApplication(); }, "org.example.TolvanProbe"));

    std::vector<QString> seen;
    auto subscription = workspace.frontApplicationPublisher().sink([&](const std::optional<RunningApplication>& front) {
        seen.push_back(describe(front));
    });
    EXPECT_EQ(seen, std::vector<QString> { "org.example.TolvanProbe" });
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(runMainLoopUntil([&] { return seen.back() == "OtherProbe"; }));
    ASSERT_TRUE(probe.activate());
    ASSERT_TRUE(runMainLoopUntil([&] { return seen.back() == "org.example.TolvanProbe"; }));
    // Nothing twice in a row, whatever the window manager's steps between.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]);
    subscription.cancel();
    ASSERT_TRUE(other.activate());
    // The change is told to listeners from the main queue, after the monitor
    // has read it.
    ASSERT_TRUE(reports([&] { return workspace.frontApplication(); }, "OtherProbe"));
    drainMainQueue();
    EXPECT_EQ(seen.back(), "org.example.TolvanProbe");
}

} // namespace
} // namespace Platform
