/*
 * Checks how ScreenBuilder turns a list of screens into a chain of ScreenViews, reports the state
 * on each showing and walks to a saved state. Showing a screen calls its appear(), which reports
 * the state and, while a saved screen lies further on, raises the flag that hands over the next
 * one. Shown takes the navigation view's place in several tests and shows each screen as it
 * arrives, so a whole walk runs inside one show() call. A saved sheet is raised later, by a timer
 * on the manual scheduler.
 */
#include <TolvanOnboarding/ScreenBuilder.h>

#include <TolvanOnboarding/BottomSheetViewModel.h>
#include <TolvanOnboarding/CustomScreenFactory.h>
#include <TolvanOnboarding/MainPresentationContext.h>
#include <TolvanOnboarding/NavigationView.h>
#include <TolvanOnboarding/StepView.h>
#include <TolvanOnboarding/StepViewModel.h>

#include <TolvanUI/BottomSheet.h>

#include <Platform/AnimationContext.h>

#include <FakeClock.h>
#include <ManualAnimationTimebase.h>
#include <ManualScheduler.h>

#include <QLabel>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

// A host screen that keeps the context its view was built with.
class RecordingScreen final : public CustomScreenFactory {
public:
    explicit RecordingScreen(ScreenID id)
        : m_id(id)
    {
    }
    ScreenID screenID() const override { return m_id; }
    QWidget* buildView(std::shared_ptr<PresentationContext> presentationContext) override
    {
        // One entry for each build, so the size also tells how often the view was built.
        contexts.push_back(std::move(presentationContext));
        return new QLabel(rawValue(m_id));
    }
    std::vector<std::shared_ptr<PresentationContext>> contexts;

private:
    ScreenID m_id;
};

class SheetStep final : public StepViewModel {
public:
    explicit SheetStep(ScreenID id)
        : StepViewModel(id, QImage(), "Step", std::nullopt, "Next", std::nullopt, nullptr, false)
    {
    }
    // Counts first and then shows a real sheet through the context, so a test can see both the
    // call and the sheet it leads to.
    void presentBottomSheet(StepPresentationContext& context) override
    {
        ++presentCalls;
        context.showBottomSheet(std::make_shared<BottomSheetViewModel>("Sheet", BottomSheetSubtitle::text("T"), "OK"));
    }
    int presentCalls { 0 };
};

// Stands in for the navigation view: shows each screen handed over (so its
// view appears) and remembers whether a slide would have run.
class Shown {
public:
    // Re-entered through the hand-over: appear() may raise the flag at once, and the next screen
    // is then shown before this call returns. The receiver is therefore registered, and the screen
    // stored, before appear(); otherwise the hand-over would be missed or the list would run
    // backwards. The parameter is this call's own copy, so it stays valid when a nested call makes
    // the vector grow.
    void show(ScreenView screen)
    {
        const auto* context = Platform::AnimationContext::current();
        // True only inside an animation context without a group, which means no slide; with no
        // context at all the entry is false.
        withoutAnimation.push_back(context && !context->group());
        screen.onNextScreen([this](ScreenView next) { show(std::move(next)); });
        screens.push_back(screen);
        if (screen.content)
            screen.content->show();
        screen.appear();
    }
    ~Shown()
    {
        // The contents are shown without a parent, so they are deleted by hand; one that is
        // already gone reads as null, which delete accepts.
        for (auto& screen : screens)
            delete screen.content.data();
    }
    std::vector<ScreenView> screens;
    std::vector<bool> withoutAnimation;
};

class ScreenBuilderTest : public testing::Test {
protected:
    // States are reported into m_states through this. Some tests let the builder go right after
    // firstScreen(), so a screen has to work without it.
    ScreenBuilder builder(std::vector<Screen> screens, std::optional<OnboardingState> saved = std::nullopt)
    {
        return ScreenBuilder(saved, [this](const OnboardingState& state) { m_states.push_back(state); },
            std::move(screens), m_scheduler);
    }

    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::vector<OnboardingState> m_states;
    std::shared_ptr<RecordingScreen> m_first = std::make_shared<RecordingScreen>(ScreenID::introduction);
    std::shared_ptr<RecordingScreen> m_second = std::make_shared<RecordingScreen>(ScreenID::macOSSetup);
    std::shared_ptr<SheetStep> m_step = std::make_shared<SheetStep>(ScreenID::keyboardExtension);
};

TEST_F(ScreenBuilderTest, AnEmptyFlowGivesOneEmptyLastScreen)
{
    // Even without screens there is a widget to show and a handler, but nothing follows and no
    // state is reported.
    const ScreenView first = builder({}).firstScreen();
    ASSERT_TRUE(first.content);
    EXPECT_FALSE(first.nextScreen);
    ASSERT_TRUE(first.nextScreenHandler);
    EXPECT_FALSE(first.nextScreenHandler->hasNextScreen);
    first.appear();
    EXPECT_TRUE(m_states.empty());
    delete first.content.data();
}

TEST_F(ScreenBuilderTest, EachScreenGetsItsOwnHandlerAndContextAndOnlyTheLastHasNoNext)
{
    Shown shown;
    const ScreenBuilder flow = builder({ Screen::custom(m_first), Screen::custom(m_second) });
    shown.show(flow.firstScreen());
    ASSERT_EQ(m_first->contexts.size(), 1u);
    EXPECT_TRUE(m_first->contexts[0]->hasNextScreen());
    m_first->contexts[0]->showNextScreen();
    ASSERT_EQ(shown.screens.size(), 2u);
    ASSERT_EQ(m_second->contexts.size(), 1u);
    EXPECT_FALSE(m_second->contexts[0]->hasNextScreen());
    // A shared handler would let one screen's raised flag move another one on.
    EXPECT_NE(shown.screens[0].nextScreenHandler, shown.screens[1].nextScreenHandler);
    EXPECT_NE(shown.screens[0].presentationContext, shown.screens[1].presentationContext);
    EXPECT_FALSE(shown.screens[1].nextScreen);
    EXPECT_EQ(m_states, (std::vector<OnboardingState> { { ScreenID::introduction, false }, { ScreenID::macOSSetup, false } }));
    // The flag was raised outside any animation context, so the second screen is free to slide.
    EXPECT_EQ(shown.withoutAnimation, (std::vector<bool> { false, false }));
}

TEST_F(ScreenBuilderTest, TheOnlyCustomScreenRunsTheFinishActionAtOnce)
{
    int finishes = 0;
    Shown shown;
    // The factory wraps m_first with the finish action. The only screen has no next one, so
    // showNextScreen() runs that action instead of handing over, and it does so after the
    // temporary builder is gone.
    shown.show(builder({ Screen::custom(std::make_shared<ScreenFactory>(m_first, [&] { ++finishes; })) }).firstScreen());
    ASSERT_EQ(m_first->contexts.size(), 1u);
    m_first->contexts[0]->showNextScreen();
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(shown.screens.size(), 1u);
}

TEST_F(ScreenBuilderTest, EveryShowingIsReportedWithoutASheetAndPastTheEndNothingIs)
{
    const ScreenBuilder flow = builder({ Screen::custom(m_first), Screen::step(m_step) });
    NextScreenHandler handler(false);
    // Called directly with an index: showing 1 twice is reported twice, while 2 lies past the two
    // screens and is not reported. With no saved state the handler's flag stays down.
    flow.screenDidAppear(handler, 1);
    flow.screenDidAppear(handler, 1);
    flow.screenDidAppear(handler, 2);
    EXPECT_EQ(m_states,
        (std::vector<OnboardingState> { { ScreenID::keyboardExtension, false }, { ScreenID::keyboardExtension, false } }));
    EXPECT_FALSE(handler.showNextScreen.value());
}

TEST_F(ScreenBuilderTest, ASavedStateWalksForwardReportingEachScreenThenRaisesTheSheetHalfASecondLater)
{
    Shown shown;
    const ScreenBuilder flow = builder({ Screen::custom(m_first), Screen::custom(m_second), Screen::step(m_step) },
        OnboardingState { ScreenID::keyboardExtension, true });
    // The saved screen has index 2, so the first two screens raise their flags on appearing and
    // all three are shown before this call returns. Screen 0 is shown by the test itself, outside
    // an animation context, hence false, true, true below.
    shown.show(flow.firstScreen());
    ASSERT_EQ(shown.screens.size(), 3u);
    EXPECT_EQ(m_states,
        (std::vector<OnboardingState> {
            { ScreenID::introduction, false }, { ScreenID::macOSSetup, false }, { ScreenID::keyboardExtension, false } }));
    EXPECT_EQ(shown.withoutAnimation, (std::vector<bool> { false, true, true }));
    // The saved state is let go once its screen is reached, although its sheet is still to come.
    EXPECT_FALSE(flow.heldState());

    // 0.49 s is just short of the half second; the next 0.01 s completes it.
    m_scheduler.advance(Platform::Duration(0.49));
    EXPECT_EQ(m_step->presentCalls, 0);
    m_scheduler.advance(Platform::Duration(0.01));
    EXPECT_EQ(m_step->presentCalls, 1);
    auto* stepView = qobject_cast<StepView*>(shown.screens[2].content.data());
    ASSERT_NE(stepView, nullptr);
    EXPECT_TRUE(stepView->bottomSheet().isPresented());
    EXPECT_EQ(m_states.back(), (OnboardingState { ScreenID::keyboardExtension, true }));
    // Takes the sheet down before shown deletes the view it belongs to.
    stepView->bottomSheet().setPresented(false);
}

TEST_F(ScreenBuilderTest, TheNavigationViewSwapsScreensOnTheWalkWithoutSliding)
{
    // Not advanced in this test, so a slide would still be running at the checks below. No
    // transition and content at (0, 0) therefore show that the screens were swapped at once.
    Platform::ManualAnimationTimebase timebase;
    const ScreenBuilder flow = builder({ Screen::custom(m_first), Screen::custom(m_second), Screen::step(m_step) },
        OnboardingState { ScreenID::keyboardExtension, false });
    NavigationView navigation([flow] { return flow.firstScreen(); });
    navigation.show();
    EXPECT_EQ(navigation.currentIndex(), 2);
    EXPECT_FALSE(navigation.isTransitioning());
    const ScreenView* arrived = navigation.cachedScreen(2);
    ASSERT_NE(arrived, nullptr);
    const QWidget* content = arrived->content.data();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(content->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(m_states.size(), 3u);
}

TEST_F(ScreenBuilderTest, ASavedScreenThatIsNotInTheFlowIsIgnored)
{
    Shown shown;
    const ScreenBuilder flow = builder({ Screen::custom(m_first), Screen::custom(m_second) },
        OnboardingState { ScreenID::homeScreenWidget, false });
    // The saved screen is nowhere in the list, so the flow stays on its first screen instead of
    // walking to the end, and no timer for a sheet is started.
    shown.show(flow.firstScreen());
    EXPECT_EQ(shown.screens.size(), 1u);
    EXPECT_EQ(m_states, (std::vector<OnboardingState> { { ScreenID::introduction, false } }));
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u);
}

TEST_F(ScreenBuilderTest, ASavedFirstScreenIsReachedAtOnceAndNotOnAStepNothingIsRestored)
{
    Shown shown;
    // The first screen is already the saved one, so there is nothing to walk. It is a custom
    // screen and not a step, so the saved sheet is dropped and no timer is started.
    const ScreenBuilder flow = builder({ Screen::custom(m_first), Screen::step(m_step) },
        OnboardingState { ScreenID::introduction, true });
    shown.show(flow.firstScreen());
    EXPECT_EQ(shown.screens.size(), 1u);
    EXPECT_FALSE(flow.heldState());
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u);
}

TEST_F(ScreenBuilderTest, AStepScreenReportsItsSheetsThroughTheFlow)
{
    Shown shown;
    const ScreenBuilder flow = builder({ Screen::step(m_step) });
    shown.show(flow.firstScreen());
    // Showing the screen has given the step its context, which the direct call below depends on.
    ASSERT_TRUE(m_step->presentationContext);
    m_step->presentCalls = 0;
    m_step->presentBottomSheet(*m_step->presentationContext);
    auto* stepView = qobject_cast<StepView*>(shown.screens[0].content.data());
    ASSERT_NE(stepView, nullptr);
    stepView->bottomSheet().setPresented(false);
    // In order: the screen appears, the sheet is shown, the sheet is dismissed. Both sheet changes
    // are reported under the step's own screen.
    EXPECT_EQ(m_states,
        (std::vector<OnboardingState> { { ScreenID::keyboardExtension, false }, { ScreenID::keyboardExtension, true },
            { ScreenID::keyboardExtension, false } }));
}

} // namespace
} // namespace TolvanOnboarding
