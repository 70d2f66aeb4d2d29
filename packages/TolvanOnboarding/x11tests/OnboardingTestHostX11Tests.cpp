#include "OnboardingTestHost.h"

#include <TolvanOnboarding/IntroductionView.h>
#include <TolvanOnboarding/NavigationView.h>
#include <TolvanOnboarding/StepView.h>

#include <TolvanUI/BottomSheet.h>
#include <TolvanUI/TolvanButton.h>
#include <TolvanUI/Window.h>

#include <MainLoop.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Every step here waits on the window manager: a window shown or hidden,
// a click focusing the window it lands in.
bool waitUntil(const std::function<bool()>& condition)
{
    return Platform::runMainLoopUntil(condition, Platform::kWindowManagerDeadline);
}

// Clicks the middle of the widget as a user would, through the X server.
bool click(const QWidget& widget)
{
    const QPoint centre = widget.mapToGlobal(widget.rect().center());
    return xdotool({ "mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1" });
}

class OnboardingTestHostX11Test : public testing::Test {
protected:
    // Shows the host and moves on to its step screen.
    StepView& showStepScreen()
    {
        m_host.show();
        EXPECT_TRUE(waitUntil([&] { return m_host.window().windowHandle() && m_host.window().windowHandle()->isExposed(); }));
        auto* introduction = m_host.navigationView().findChild<IntroductionView*>();
        EXPECT_NE(introduction, nullptr);
        EXPECT_TRUE(waitUntil([&] { return introduction->primaryButton()->isVisible(); }));
        EXPECT_TRUE(click(*introduction->primaryButton()));
        EXPECT_TRUE(waitUntil([&] { return m_host.stepView() && m_host.stepView()->isVisible() && !m_host.navigationView().isTransitioning(); }));
        return *m_host.stepView();
    }

    bool raiseSheet(StepView& step)
    {
        return click(*step.primaryButton())
            && waitUntil([&] {
                   QDialog* sheet = step.bottomSheet().sheet();
                   return sheet && sheet->isVisible() && QApplication::activeWindow() == sheet;
               });
    }

    Testing::OnboardingTestHost m_host;
};

TEST_F(OnboardingTestHostX11Test, SheetsOverTheStepScreenAreReportedShownThenGoneAndEscapeClosesOne)
{
    StepView& step = showStepScreen();
    const OnboardingState shown { ScreenID::keyboardExtension, true };
    const OnboardingState gone { ScreenID::keyboardExtension, false };

    ASSERT_TRUE(raiseSheet(step));
    EXPECT_EQ(m_host.states().back(), shown);
    QDialog* sheet = step.bottomSheet().sheet();
    // The sheet lies over the step screen's window.
    EXPECT_TRUE(m_host.window().frameGeometry().contains(sheet->frameGeometry().center()));
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    ASSERT_TRUE(waitUntil([&] { return !step.bottomSheet().isPresented(); }));
    EXPECT_EQ(m_host.states().back(), gone);

    // A sheet's own button closes it the same way, and the flow stays put.
    m_host.stepViewModel().sheet = Testing::HostSheet::howToAddKeyboard;
    ASSERT_TRUE(raiseSheet(step));
    auto* sheetButton = step.bottomSheet().sheet()->findChild<TolvanUI::TolvanButton*>();
    ASSERT_NE(sheetButton, nullptr);
    ASSERT_TRUE(click(*sheetButton));
    ASSERT_TRUE(waitUntil([&] { return !step.bottomSheet().isPresented(); }));

    EXPECT_EQ(m_host.states(),
        (std::vector<OnboardingState> { { ScreenID::introduction, false }, gone, shown, gone, shown, gone }));
    EXPECT_EQ(m_host.stepAnalytics().events,
        (std::vector<QString> { "presented", "primary", "primary" }));
    EXPECT_EQ(m_host.navigationView().currentIndex(), 1);
    EXPECT_EQ(m_host.completions(), 0);
}

TEST_F(OnboardingTestHostX11Test, TheSecondaryButtonMovesOnAndTheLastScreenFinishesOnce)
{
    StepView& step = showStepScreen();
    ASSERT_TRUE(click(*step.secondaryButton()));
    ASSERT_TRUE(waitUntil([&] { return m_host.navigationView().currentIndex() == 2 && !m_host.navigationView().isTransitioning(); }));
    EXPECT_EQ(m_host.states().back(), (OnboardingState { ScreenID::homeScreenWidget, false }));
    auto* finish = m_host.navigationView().findChildren<TolvanUI::TolvanButton*>().last();
    ASSERT_NE(finish, nullptr);
    ASSERT_TRUE(click(*finish));
    ASSERT_TRUE(waitUntil([&] { return !m_host.window().isVisible(); }));
    EXPECT_EQ(m_host.completions(), 1);
}

} // namespace
} // namespace TolvanOnboarding
