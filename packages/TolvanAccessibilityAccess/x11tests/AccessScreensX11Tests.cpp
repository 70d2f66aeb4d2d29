#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/EnableAccessibilityAccessView.h>
#include <TolvanAccessibilityAccess/EnableAccessibilityAccessViewModel.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanUI/TemplateTextView.h>
#include <TolvanUI/Window.h>

#include <TolvanDI/DI.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TolvanAccessibilityAccess {
namespace {

class RecordingAnalytics final : public TolvanAnalytics::Analytics {
public:
    std::vector<std::string> names;
    void setUserID(const std::string&) override { }
    void setUserProperties(const TolvanAnalytics::AnalyticsProperties&) override { }
    void log(const TolvanAnalytics::AnalyticsEvent& event) override { names.push_back(event.name); }
};

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Sets WAYLAND_DISPLAY (or leaves it unset) for one test; with-xvfb.sh
// starts the tests with it unset and no XDG_SESSION_TYPE.
class WaylandDisplay {
public:
    explicit WaylandDisplay(std::optional<QByteArray> value)
    {
        qunsetenv("XDG_SESSION_TYPE");
        if (value)
            qputenv("WAYLAND_DISPLAY", *value);
        else
            qunsetenv("WAYLAND_DISPLAY");
    }
    ~WaylandDisplay() { qunsetenv("WAYLAND_DISPLAY"); }
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;
};

// Runs `act` on the modal window once the window manager has made it
// active, from inside the presenter's modal run.
void whenModalIsActive(std::function<void(TolvanUI::Window&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* window = qobject_cast<TolvanUI::Window*>(QApplication::activeModalWidget());
        if (!window || !window->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start();
}

EnableAccessibilityAccessView* enableScreen(TolvanUI::Window& window)
{
    return qobject_cast<EnableAccessibilityAccessView*>(window.contentView());
}

// The real service, router and workspace on the test's X server.
class AccessScreensX11Test : public testing::Test {
protected:
    template<typename Body>
    void withContainer(Body&& body)
    {
        TolvanDI::DI::withMocks([&] {
            TolvanDI::DI::mock(TolvanAnalytics::analytics, [this] { return m_analytics; });
            body();
        });
    }

    std::shared_ptr<RecordingAnalytics> m_analytics = std::make_shared<RecordingAnalytics>();
};

TEST_F(AccessScreensX11Test, TheWindowManagersCloseOfTheZorirWindowCountsAsEscape)
{
    withContainer([&] {
        AccessibilityAccessPresenterImpl presenter;
        whenModalIsActive([](TolvanUI::Window&) { ASSERT_TRUE(xdotool({ "key", "alt+F4" })); });
        EXPECT_EQ(presenter.presentZorirToOtherApps(), ZorirToOtherAppsResult::copyToClipboard(false));
        EXPECT_EQ(m_analytics->names, std::vector<std::string> { "zorir_to_other_apps_result" });
    });
}

TEST_F(AccessScreensX11Test, OnX11TheEnableWindowShowsTheGrantAndClosesWithSuccess)
{
    WaylandDisplay session(std::nullopt);
    withContainer([&] {
        AccessibilityAccessPresenterImpl presenter;
        bool sawMark = false;
        whenModalIsActive([&](TolvanUI::Window& window) {
            sawMark = enableScreen(window)->grantedMark()->isVisible();
            // After the grant the window manager's close is ignored.
            ASSERT_TRUE(xdotool({ "key", "alt+F4" }));
        });
        EXPECT_EQ(presenter.presentEnableAccessibilityAccess(), EnableAccessibilityAccessResult::Success);
        EXPECT_TRUE(sawMark);
        EXPECT_EQ(m_analytics->names,
            (std::vector<std::string> { "enable_accessibility_access_success", "enable_accessibility_access_presented" }));
    });
}

TEST_F(AccessScreensX11Test, UnderWaylandTheEnableWindowExplainsAndItsCloseReturnsCancel)
{
    WaylandDisplay session(QByteArray("wayland-0"));
    withContainer([&] {
        AccessibilityAccessPresenterImpl presenter;
        QString subtitle;
        bool sawMark = true;
        whenModalIsActive([&](TolvanUI::Window& window) {
            // Main-loop timers fire in the order they fall due: this one falls
            // due after the success delay a grant would have started as the
            // screen appeared, so a grant would have closed the window first.
            const auto afterAGrantsClose = std::chrono::duration_cast<std::chrono::milliseconds>(
                EnableAccessibilityAccessViewModel::kSuccessDelay * 1.5);
            QTimer::singleShot(afterAGrantsClose, &window, [&subtitle, &sawMark, &window] {
                subtitle = enableScreen(window)->subtitle()->plainText();
                sawMark = enableScreen(window)->grantedMark()->isVisible();
                ASSERT_TRUE(xdotool({ "key", "alt+F4" }));
            });
        });
        EXPECT_EQ(presenter.presentEnableAccessibilityAccess(), EnableAccessibilityAccessResult::Cancel);
        EXPECT_TRUE(subtitle.startsWith("Tolvan keeps what you copy in this Wayland session, but this desktop does not "
                                        "let it type into Wayland applications"));
        EXPECT_FALSE(sawMark);
    });
}

} // namespace
} // namespace TolvanAccessibilityAccess
