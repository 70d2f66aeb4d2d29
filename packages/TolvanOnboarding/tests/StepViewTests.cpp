#include <TolvanOnboarding/StepView.h>

#include "StepPresentationContextImpl.h"

#include <TolvanOnboarding/BottomSheetView.h>
#include <TolvanOnboarding/BottomSheetViewModel.h>
#include <TolvanOnboarding/MainPresentationContext.h>
#include <TolvanOnboarding/NextScreenHandler.h>

#include <TolvanUI/BottomSheet.h>
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/TolvanButton.h>
#include <TolvanUI/WindowController.h>

#include <FakeClock.h>
#include <ManualScheduler.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

class RecordingAnalytics final : public StepAnalytics {
public:
    void trackPresented() override { events.push_back("presented"); }
    void trackPrimaryButtonTap() override { events.push_back("primary"); }
    void trackSecondaryButtonTap() override { events.push_back("secondary"); }
    std::vector<std::string> events;
};

// Raises one sheet from presentBottomSheet and counts the calls.
class SheetRaisingModel final : public StepViewModel {
public:
    using StepViewModel::StepViewModel;
    void presentBottomSheet(StepPresentationContext& context) override
    {
        ++presentCalls;
        context.showBottomSheet(std::make_shared<BottomSheetViewModel>("More", BottomSheetSubtitle::text("Text"), "OK"));
    }
    int presentCalls { 0 };
};

QImage picture()
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// A step screen in a window run by the kit's window controller, over a
// context whose handler says whether a screen follows.
class StepViewTest : public testing::Test {
protected:
    StepView& show(std::optional<QString> secondary, bool showClose = false, bool hasNext = true)
    {
        m_handler = std::make_shared<NextScreenHandler>(hasNext);
        m_model = std::make_shared<SheetRaisingModel>(ScreenID::keyboardExtension, picture(), "Title",
            QString("Subtitle"), "Continue", std::move(secondary), m_analytics, showClose);
        m_model->onStateChanged = [this](const OnboardingState& state) { m_states.push_back(state); };
        m_context = std::make_shared<MainPresentationContext>(nullptr, m_handler);
        auto* view = new StepView(m_context, m_model, m_scheduler);
        m_view = view;
        m_context->setViewController(view);
        view->setFixedSize(544, 652);
        m_controller.setContentViewController(view);
        m_controller.showWindow([this](int) { ++m_windowCloses; });
        QApplication::processEvents();
        return *view;
    }

    static int bottomGap(const StepView& view, const QWidget& widget)
    {
        return view.height() - widget.mapTo(&view, QPoint(0, widget.height())).y();
    }

    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::shared_ptr<RecordingAnalytics> m_analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<NextScreenHandler> m_handler;
    std::shared_ptr<MainPresentationContext> m_context;
    std::shared_ptr<SheetRaisingModel> m_model;
    std::vector<OnboardingState> m_states;
    TolvanUI::WindowController m_controller;
    QPointer<StepView> m_view;
    int m_windowCloses { 0 };
};

TEST_F(StepViewTest, OneButtonEndsSixteenAboveTheBottomTwoAreEightApart)
{
    StepView& view = show(std::nullopt);
    EXPECT_EQ(view.secondaryButton(), nullptr);
    EXPECT_EQ(bottomGap(view, *view.primaryButton()), 16);
    EXPECT_EQ(view.primaryButton()->buttonStyle(), TolvanUI::TolvanButtonStyle::Filled);

    m_model->secondaryButtonTitle = QString("Skip");
    QApplication::processEvents();
    ASSERT_NE(view.secondaryButton(), nullptr);
    EXPECT_EQ(view.secondaryButton()->buttonStyle(), TolvanUI::TolvanButtonStyle::Plain);
    const int primaryBottom = view.primaryButton()->mapTo(&view, QPoint(0, view.primaryButton()->height())).y();
    EXPECT_EQ(view.secondaryButton()->mapTo(&view, QPoint(0, 0)).y() - primaryBottom, 8);
    EXPECT_EQ(bottomGap(view, *view.secondaryButton()), 16);
}

TEST_F(StepViewTest, ThePictureIsAsTallAsTwoThirdsOfItsWidthWithTheCloseButtonOnIt)
{
    StepView& view = show(std::nullopt, true);
    EXPECT_EQ(view.picture()->width(), 544);
    EXPECT_EQ(view.picture()->height(), 363);
    ASSERT_NE(view.closeButton(), nullptr);
    EXPECT_EQ(view.closeButton()->geometry().topRight(), QPoint(544 - 16 - 1, 13));
    EXPECT_EQ(view.titleLabel()->mapTo(&view, QPoint(0, 0)).y(), 363 + 24);
    EXPECT_EQ(show(std::nullopt, false).closeButton(), nullptr);
}

TEST_F(StepViewTest, ButtonsReportTheirTapThenMoveOnTheCloseButtonEnds)
{
    struct Case {
        const char* name;
        std::function<QAbstractButton*(StepView&)> button;
        std::vector<std::string> events;
        bool movesOn;
    };
    const Case cases[] = {
        { "primary", [](StepView& v) -> QAbstractButton* { return v.primaryButton(); }, { "presented", "primary" }, true },
        { "secondary", [](StepView& v) -> QAbstractButton* { return v.secondaryButton(); }, { "presented", "secondary" },
            true },
        { "close", [](StepView& v) -> QAbstractButton* { return v.closeButton(); }, { "presented" }, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        m_analytics->events.clear();
        m_windowCloses = 0;
        StepView& view = show(QString("Later"), true);
        row.button(view)->click();
        QApplication::processEvents();
        EXPECT_EQ(m_analytics->events, row.events);
        EXPECT_EQ(m_handler->showNextScreen.value(), row.movesOn);
        EXPECT_EQ(m_windowCloses, row.movesOn ? 0 : 1);
    }
}

TEST_F(StepViewTest, OnTheLastScreenEitherButtonClosesTheWindow)
{
    for (bool primary : { true, false }) {
        SCOPED_TRACE(primary);
        m_windowCloses = 0;
        StepView& view = show(QString("Later"), false, false);
        (primary ? view.primaryButton() : view.secondaryButton())->click();
        QApplication::processEvents();
        EXPECT_EQ(m_windowCloses, 1);
        EXPECT_FALSE(m_handler->showNextScreen.value());
    }
}

TEST_F(StepViewTest, ASheetIsReportedShownThenGoneForTheSameScreen)
{
    StepView& view = show(std::nullopt);
    ASSERT_TRUE(m_model->presentationContext);
    m_model->presentationContext->showBottomSheet(
        std::make_shared<BottomSheetViewModel>("Sheet", BottomSheetSubtitle::text("Text"), "Done"));
    EXPECT_TRUE(view.bottomSheet().isPresented());
    EXPECT_NE(view.bottomSheetViewModel(), nullptr);
    auto* sheetView = view.bottomSheet().sheet()->findChild<BottomSheetView*>();
    ASSERT_NE(sheetView, nullptr);
    sheetView->primaryButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(view.bottomSheet().isPresented());
    EXPECT_EQ(view.bottomSheetViewModel(), nullptr);
    EXPECT_EQ(m_states,
        (std::vector<OnboardingState> { { ScreenID::keyboardExtension, true }, { ScreenID::keyboardExtension, false } }));

    // Without a listener the sheet still comes and goes.
    m_model->onStateChanged = nullptr;
    m_model->presentationContext->showBottomSheet(
        std::make_shared<BottomSheetViewModel>("Sheet", BottomSheetSubtitle::text("Text"), "Done"));
    EXPECT_TRUE(view.bottomSheet().isPresented());
    view.bottomSheet().setPresented(false);
    EXPECT_FALSE(view.bottomSheet().isPresented());
    EXPECT_EQ(m_states.size(), 2u);
}

TEST_F(StepViewTest, RestoreStateRaisesTheSheetOnlyForThisScreenWithASheet)
{
    struct Case {
        const char* name;
        OnboardingState state;
        int presentCalls;
    };
    const Case cases[] = {
        { "another_screen", { ScreenID::homeScreenWidget, true }, 0 },
        { "no_sheet", { ScreenID::keyboardExtension, false }, 0 },
        { "this_screen_with_sheet", { ScreenID::keyboardExtension, true }, 1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        StepView& view = show(std::nullopt);
        m_model->restoreState(row.state);
        EXPECT_EQ(m_model->presentCalls, row.presentCalls);
        EXPECT_EQ(view.bottomSheet().isPresented(), row.presentCalls == 1);
        view.bottomSheet().setPresented(false);
    }

    // Before the screen was ever shown there is no context to raise it with.
    auto model = std::make_shared<SheetRaisingModel>(ScreenID::keyboardExtension, QImage(), "T", std::nullopt, "OK",
        std::nullopt, nullptr, false);
    model->restoreState({ ScreenID::keyboardExtension, true });
    EXPECT_EQ(model->presentCalls, 0);
}

TEST(StepPresentationContextTest, WithTheScreensContextGoneNothingMoves)
{
    auto handler = std::make_shared<NextScreenHandler>(true);
    auto context = std::make_shared<MainPresentationContext>(nullptr, handler);
    int sheets = 0;
    StepPresentationContextImpl stepContext(context, [&](std::shared_ptr<BottomSheetViewModel>) { ++sheets; });
    EXPECT_TRUE(stepContext.hasNextScreen());
    context.reset();
    EXPECT_FALSE(stepContext.hasNextScreen());
    stepContext.showNextScreen();
    stepContext.finish();
    EXPECT_FALSE(handler->showNextScreen.value());
    stepContext.showBottomSheet(std::make_shared<BottomSheetViewModel>("S", BottomSheetSubtitle::text("T"), "OK"));
    EXPECT_EQ(sheets, 1);
}

} // namespace
} // namespace TolvanOnboarding
