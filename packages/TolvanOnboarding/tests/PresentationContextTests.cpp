/*
 * Checks the parts that carry a flow from one screen to the next: screen names and saved state as
 * text, the contexts a screen's view calls, and the hand-over in ScreenView. A context either
 * raises its handler's showNextScreen flag, which makes ScreenView build the next screen, or ends
 * the flow. The main context ends it by closing the window, while the custom context runs a
 * completion and leaves the window alone. The fixture counts closes and completions to tell these
 * two ends apart.
 */
#include <TolvanOnboarding/CustomPresentationContext.h>
#include <TolvanOnboarding/CustomScreenFactory.h>
#include <TolvanOnboarding/MainPresentationContext.h>
#include <TolvanOnboarding/OnboardingState.h>
#include <TolvanOnboarding/ScreenView.h>

#include <TolvanUI/WindowController.h>

#include <QJsonDocument>
#include <QLabel>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

struct RawCase {
    const char* name;
    const char* raw;
    std::optional<ScreenID> expected;
};
// The match is exact: a change of case, or the enumerator's own name in place of its raw value,
// gives no screen.
const RawCase kRawCases[] = {
    { "intro", "intro", ScreenID::introduction },
    { "setup", "macos_setup", ScreenID::macOSSetup },
    { "direct_zorir", "macos_direct_zorir", ScreenID::macOSDirectZorir },
    { "other_edition", "keyboard_introduction", ScreenID::keyboardIntroduction },
    { "case_differs", "Intro", std::nullopt },
    { "case_name_not_raw", "macOSSetup", std::nullopt },
    { "empty", "", std::nullopt },
};

class ScreenIDRawValueTest : public testing::TestWithParam<RawCase> { };

TEST_P(ScreenIDRawValueTest, ParsesAndRoundTrips)
{
    const auto parsed = screenIDFromRawValue(QString::fromLatin1(GetParam().raw));
    EXPECT_EQ(parsed, GetParam().expected);
    if (parsed) {
        EXPECT_EQ(rawValue(*parsed), QString::fromLatin1(GetParam().raw));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenIDRawValueTest, testing::ValuesIn(kRawCases),
    [](const auto& row) { return std::string(row.param.name); });

struct StateCase {
    const char* name;
    const char* json;
    std::optional<OnboardingState> expected;
};
// Both keys are required and the sheet has to be a JSON boolean; 1 is not taken for true. One bad
// value rejects the whole state.
const StateCase kStateCases[] = {
    { "setup_without_sheet", R"({"screenID":"macos_setup","hasBottomSheet":false})",
        OnboardingState { ScreenID::macOSSetup, false } },
    { "intro_with_sheet", R"({"hasBottomSheet":true,"screenID":"intro"})", OnboardingState { ScreenID::introduction, true } },
    { "unknown_screen", R"({"screenID":"lobby","hasBottomSheet":false})", std::nullopt },
    { "sheet_as_number", R"({"screenID":"intro","hasBottomSheet":1})", std::nullopt },
    { "missing_sheet", R"({"screenID":"intro"})", std::nullopt },
};

class OnboardingStateCodingTest : public testing::TestWithParam<StateCase> { };

TEST_P(OnboardingStateCodingTest, DecodesAndEncodesTheSameKeys)
{
    const auto object = QJsonDocument::fromJson(GetParam().json).object();
    const auto decoded = OnboardingState::fromJson(object);
    EXPECT_EQ(decoded, GetParam().expected);
    if (decoded) {
        // QJsonObject compares by key and value, so the order of keys in the text, swapped in
        // intro_with_sheet, does not matter.
        EXPECT_EQ(decoded->toJson(), object);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OnboardingStateCodingTest, testing::ValuesIn(kStateCases),
    [](const auto& row) { return std::string(row.param.name); });

// A shown window run by the kit's controller, with a view controller inside.
class PresentationContextTest : public testing::Test {
protected:
    PresentationContextTest()
    {
        // The content goes in before the window is shown, so each test starts with a visible
        // window that has its view controller.
        m_controller.setContentViewController(m_viewController);
        m_controller.showWindow([this](int) { ++closes; });
    }

    // The context of a screen with or without a following screen.
    std::shared_ptr<MainPresentationContext> screenContext(bool hasNextScreen)
    {
        // Each call replaces the member, so a test looks at the handler of the context it made
        // last.
        handler = std::make_shared<NextScreenHandler>(hasNextScreen);
        return std::make_shared<MainPresentationContext>(m_viewController, handler);
    }

    TolvanUI::WindowController m_controller { TolvanUI::makePlainWindow(TolvanUI::StyleMaskBit::Titled,
        TolvanUI::WindowAnimationBehavior::Default) };
    // One test deletes this widget directly; the QPointer then reads null instead of a stale
    // address.
    QPointer<QWidget> m_viewController { new QLabel(QStringLiteral("screen")) };
    std::shared_ptr<NextScreenHandler> handler;
    int closes { 0 };
    int completions { 0 };
    std::function<void()> completion { [this] { ++completions; } };
};

TEST_F(PresentationContextTest, MainContextOnTheLastScreenClosesTheWindowWithoutTheCompletion)
{
    // Both ways out have to end alike on a last screen. The window is set up anew in each pass,
    // since the pass before closed it.
    for (const bool viaFinish : { false, true }) {
        SCOPED_TRACE(viaFinish ? "finish" : "showNextScreen");
        m_controller.setContentViewController(m_viewController);
        m_controller.showWindow([this](int) { ++closes; });
        // Counting starts once the window is up, so the 1 below is the context's own close.
        closes = 0;
        const auto context = screenContext(false);
        EXPECT_FALSE(context->hasNextScreen());
        viaFinish ? context->finish() : context->showNextScreen();
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(m_controller.isWindowVisible());
        // The last screen closes the window directly, without raising its flag.
        EXPECT_FALSE(handler->showNextScreen.value());
        m_viewController = new QLabel(QStringLiteral("screen"));
    }
}

TEST_F(PresentationContextTest, MainContextWithAFollowingScreenRaisesTheFlagAndKeepsTheWindow)
{
    const auto context = screenContext(true);
    int published = 0;
    // Counts true values only, so a false sent on subscribing would not show up in the total.
    auto watch = handler->showNextScreen.publisher().sink([&](const bool& show) { published += show ? 1 : 0; });
    context->showNextScreen();
    context->showNextScreen();
    // The second call sets a flag that is already true, and it is published all the same.
    EXPECT_EQ(published, 2);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(m_controller.isWindowVisible());
}

TEST_F(PresentationContextTest, CustomContextRunsTheCompletionOnTheLastScreenAndMovesOnOtherwise)
{
    // On a last screen both calls lead to the completion, one run each; the wrapper does not hold
    // back a repeat.
    CustomPresentationContext last(screenContext(false), completion);
    last.showNextScreen();
    last.finish();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(closes, 0);

    // screenContext() has replaced handler, so the flag checked below is this context's. Here
    // showNextScreen() only moves on, while finish() runs the completion even with a screen still
    // to come, which takes the count from 2 to 3.
    CustomPresentationContext middle(screenContext(true), completion);
    EXPECT_TRUE(middle.hasNextScreen());
    middle.showNextScreen();
    EXPECT_TRUE(handler->showNextScreen.value());
    EXPECT_EQ(completions, 2);
    middle.finish();
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(closes, 0);
}

TEST_F(PresentationContextTest, GoneViewControllerDoesNothing)
{
    const auto context = screenContext(false);
    // The context outlives the widget it was made for. With the widget gone it no longer reaches
    // the window, which stays up.
    delete m_viewController.data();
    context->showNextScreen();
    context->finish();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(m_controller.isWindowVisible());
}

TEST_F(PresentationContextTest, ScreenFactoryHandsTheViewAWrapperThatFinishesThroughTheCompletion)
{
    std::shared_ptr<PresentationContext> received;
    ScreenFactory factory(ScreenID::macOSSetup,
        [&](std::shared_ptr<PresentationContext> context) {
            received = context;
            return new QLabel;
        },
        completion);
    // The view comes back without a parent, so the caller owns it, hence the unique_ptr.
    std::unique_ptr<QWidget> view(factory.buildView(screenContext(false)));
    // The factory was given a main context, yet the view received a custom one. That is why
    // showNextScreen() on this last screen ends in the completion and leaves the window open.
    ASSERT_NE(std::dynamic_pointer_cast<CustomPresentationContext>(received), nullptr);
    received->showNextScreen();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(closes, 0);
}

TEST(ScreenViewTest, EachTrueBuildsTheNextScreenForTheCurrentHandlerOnly)
{
    int built = 0;
    ScreenView screen;
    screen.nextScreenHandler = std::make_shared<NextScreenHandler>(true);
    screen.nextScreen = [&] {
        ++built;
        return ScreenView {};
    };
    std::vector<std::string> received;
    screen.onNextScreen([&](ScreenView) { received.push_back("first"); });
    // A later registration takes the place of the earlier one, so "first" is never noted.
    screen.onNextScreen([&](ScreenView) { received.push_back("second"); });
    screen.nextScreenHandler->showNextScreen.set(true);
    screen.nextScreenHandler->showNextScreen.set(true);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(received, (std::vector<std::string> { "second", "second" }));

    // Without a receiver the next screen is not even built, so built stays at 2.
    screen.nextScreenHandler->handler = nullptr;
    screen.nextScreenHandler->showNextScreen.set(true);
    EXPECT_EQ(built, 2);
}

TEST(ScreenViewTest, LastScreenPassesNothingOn)
{
    ScreenView screen;
    screen.nextScreenHandler = std::make_shared<NextScreenHandler>(false);
    int received = 0;
    // A receiver is registered, but hasNextScreen is false and there is no nextScreen to build
    // from, so the raised flag does not reach it.
    screen.onNextScreen([&](ScreenView) { ++received; });
    screen.nextScreenHandler->showNextScreen.set(true);
    EXPECT_EQ(received, 0);
}

TEST(MainPresentationContextTest, IsPresentedInFormSheetOnceMadeAndAgainOnEveryResize)
{
    EXPECT_TRUE(MainPresentationContext::empty()->isPresentedInFormSheet().value());
    // Two calls give the same shared object.
    EXPECT_EQ(MainPresentationContext::empty(), MainPresentationContext::empty());
    QWidget view;
    MainPresentationContext context;
    int published = 0;
    auto watch = context.isPresentedInFormSheet().publisher().sink([&](const bool& value) { published += value ? 1 : 0; });
    context.setViewController(&view);
    view.resize(300, 200);
    view.show();
    view.resize(320, 200);
    // A lower bound, as the number of resize events is up to Qt: the resize made while the widget
    // is hidden is delivered only on showing, the second one while it is visible.
    EXPECT_GE(published, 3);
    EXPECT_TRUE(context.isPresentedInFormSheet().value());
}

} // namespace
} // namespace TolvanOnboarding
