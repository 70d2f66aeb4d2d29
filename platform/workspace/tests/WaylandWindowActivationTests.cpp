#include <Platform/WindowActivationImpl.h>

#include "FakeCompositor.h"

#include <MainLoop.h>
#include <Platform/WaylandConnection.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace Platform {
namespace {

// The focus handed back to a Wayland window, with the compositor's list of
// toplevels as the only source: no X server.
class WaylandWindowActivationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_display = qgetenv("DISPLAY");
        ::unsetenv("DISPLAY");
        Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open(m_compositor.socketName());
        ASSERT_TRUE(connection) << connection.error().message;
        m_connection = *connection;
        ASSERT_TRUE(m_applications.isValid());
        QFile entry(m_applications.filePath("foot.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Foot\nExec=foot\nCategories=System;TerminalEmulator;\n");
    }

    void TearDown() override
    {
        if (!m_display.isEmpty())
            ::setenv("DISPLAY", m_display.constData(), 1);
    }

    std::unique_ptr<WindowActivationImpl> makeActivation()
    {
        return std::make_unique<WindowActivationImpl>(
            std::make_shared<ApplicationResolver>(QStringList { m_applications.path() }), kTimeout, m_connection);
    }

    // The user works in `appId`'s window, then one of ours takes the focus.
    int leaveForOurs(WindowActivationImpl& activation, const QString& appId)
    {
        const int window = m_compositor.openToplevel(appId);
        m_compositor.activateToplevel(window);
        EXPECT_TRUE(runMainLoopUntil([&] { return activation.isActive(kWaylandWindow); }));
        m_ours = m_compositor.openToplevel(QCoreApplication::applicationName());
        m_compositor.activateToplevel(m_ours);
        // Ours is in front once the one left is remembered and no longer active.
        EXPECT_TRUE(runMainLoopUntil([&] {
            return activation.rememberedWindow() == kWaylandWindow && !activation.isActive(kWaylandWindow);
        }));
        return window;
    }

    // Long enough that a refused activation is told by the deadline, never
    // by a slow machine.
    static constexpr std::chrono::milliseconds kTimeout { 2000 };

    FakeCompositor m_compositor;
    std::shared_ptr<WaylandConnection> m_connection;
    QTemporaryDir m_applications;
    QByteArray m_display;
    int m_ours { 0 };
};

TEST_F(WaylandWindowActivationTest, RemembersTheWaylandWindowLeftAndItsApplication)
{
    const std::unique_ptr<WindowActivationImpl> activation = makeActivation();
    EXPECT_FALSE(activation->rememberedWindow()) << "nothing before any window was left";
    leaveForOurs(*activation, "foot");
    const std::optional<RunningApplication> application = activation->rememberedApplication();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->bundleIdentifier, QString("foot"));
    EXPECT_TRUE(application->isTerminalEmulator) << "pastes with Ctrl+Shift+V";
    EXPECT_FALSE(activation->isActive(kWaylandWindow));
}

TEST_F(WaylandWindowActivationTest, DeactivateAsksTheCompositorAndAnswersOnceItIsActivated)
{
    const std::unique_ptr<WindowActivationImpl> activation = makeActivation();
    const int terminal = leaveForOurs(*activation, "foot");
    std::optional<std::optional<WindowId>> answer;
    activation->deactivate([&](std::optional<WindowId> activated) { answer = activated; });
    EXPECT_FALSE(answer) << "never inside the call";
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<WindowId>(kWaylandWindow));
    EXPECT_EQ(m_compositor.activationRequests(terminal), 1);
    EXPECT_TRUE(activation->isActive(kWaylandWindow));
}

TEST_F(WaylandWindowActivationTest, ACompositorThatGivesTheFocusBackItselfAnswersTheSame)
{
    const std::unique_ptr<WindowActivationImpl> activation = makeActivation();
    const int terminal = leaveForOurs(*activation, "foot");
    m_compositor.setActivatesOnRequest(false);
    std::optional<std::optional<WindowId>> answer;
    activation->deactivate([&](std::optional<WindowId> activated) { answer = activated; });
    // As sway does when our window unmaps.
    m_compositor.activateToplevel(terminal);
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<WindowId>(kWaylandWindow));
}

TEST_F(WaylandWindowActivationTest, ARefusedActivationOrAClosedWindowAnswersNothing)
{
    const std::unique_ptr<WindowActivationImpl> activation = makeActivation();
    const int terminal = leaveForOurs(*activation, "foot");
    m_compositor.setActivatesOnRequest(false);
    std::optional<std::optional<WindowId>> answer;
    activation->deactivate([&](std::optional<WindowId> activated) { answer = activated; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }, kTimeout * 5));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(m_compositor.activationRequests(terminal), 1);

    m_compositor.closeToplevel(terminal);
    ASSERT_TRUE(runMainLoopUntil([&] { return !activation->rememberedWindow(); }));
    answer.reset();
    activation->deactivate([&](std::optional<WindowId> activated) { answer = activated; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
}

} // namespace
} // namespace Platform
