/*
 * Checks the introduction screen, its presentation context and the header whose icon appears after
 * a delay. The test bodies run inside withFakes, and analytics entries land in the fixture's
 * journal. contextWithNextScreen() adds "move on" to that same journal when the handler's flag
 * turns true, so comparing one list proves the order of logging and moving. The header tests
 * advance the fixture's scheduler by hand to land just before and just after the delay.
 */
#include <TolvanOnboarding/AppIconView.h>
#include <TolvanOnboarding/HeaderView.h>
#include <TolvanOnboarding/IntroductionView.h>

#include "OnboardingTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

using Testing::Journal;

class IntroductionViewTest : public testing::Test, protected Testing::OnboardingFixture {
protected:
    std::shared_ptr<IntroductionViewModel> viewModel(ScreenID id = ScreenID::introduction,
        std::optional<QString> subtitle = QStringLiteral("Everything you copy."))
    {
        return std::make_shared<IntroductionViewModel>(id, applicationIcon(), QStringLiteral("Welcome"), subtitle,
            QStringLiteral("Get Started"), std::make_shared<IntroductionAnalyticsImpl>());
    }

    // The screen's own context, with a following screen whose move is noted.
    std::shared_ptr<MainPresentationContext> contextWithNextScreen()
    {
        // Each call replaces the handler and then the subscription, so a loop that builds several
        // screens notes moves of the latest handler only. False values are skipped, which leaves
        // just real moves in the journal.
        handler = std::make_shared<NextScreenHandler>(true);
        moves = handler->showNextScreen.publisher().sink([this](const bool& show) {
            if (show)
                journal.push_back("move on");
        });
        return std::make_shared<MainPresentationContext>(nullptr, handler);
    }

    std::shared_ptr<NextScreenHandler> handler;
    Platform::AnyCancellable moves;
};

TEST_F(IntroductionViewTest, ButtonAndReturnLogTheTapBeforeTheFlowMovesOn)
{
    withFakes([&] {
        for (const bool viaReturn : { false, true }) {
            SCOPED_TRACE(viaReturn ? "Return" : "click");
            journal.clear();
            // The context is passed as a temporary, so the view has to keep it alive for the tap
            // to reach the handler.
            IntroductionView view(contextWithNextScreen(), viewModel());
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            view.activateWindow();
            // The Return key is sent to the window, not to the button, so the window is made
            // active first.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
            // Showing the view logged its presentation; clearing here leaves only what the tap
            // causes.
            journal.clear();
            if (viaReturn)
                QTest::keyClick(&view, Qt::Key_Return);
            else
                view.primaryButton()->click();
            EXPECT_EQ(journal, (Journal { "log onboarding_intro_next_tap", "move on" }));
        }
    });
}

TEST_F(IntroductionViewTest, EveryShowingLogsPresentedUnderTheIntroIdWhateverTheScreenId)
{
    withFakes([&] {
        // Both ids must give identical entries: the logged names are fixed and are not derived
        // from the screen id. The second show() adds a second presented entry.
        for (const ScreenID id : { ScreenID::introduction, ScreenID::macOSSetup }) {
            SCOPED_TRACE(rawValue(id).toStdString());
            journal.clear();
            IntroductionView view(contextWithNextScreen(), viewModel(id));
            view.show();
            view.hide();
            view.show();
            view.primaryButton()->click();
            EXPECT_EQ(journal,
                (Journal { "log onboarding_intro_presented", "log onboarding_intro_presented",
                    "log onboarding_intro_next_tap", "move on" }));
        }
    });
}

TEST_F(IntroductionViewTest, WithoutSubtitleShowsIconTitleAndButtonOnly)
{
    withFakes([&] {
        IntroductionView view(contextWithNextScreen(), viewModel(ScreenID::introduction, std::nullopt));
        EXPECT_EQ(view.subtitleLabel(), nullptr);
        // The title is the one label left, so an empty subtitle label kept in the layout would
        // fail here.
        EXPECT_EQ(view.findChildren<QLabel*>().size(), 1);
        EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Welcome"));
        EXPECT_EQ(view.iconView()->size(), QSize(160, 160));
        EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("Get Started"));
    });
}

TEST_F(IntroductionViewTest, ContextReachesTheScreenContextOnlyWhileItLives)
{
    withFakes([&] {
        auto context = contextWithNextScreen();
        IntroductionPresentationContextImpl introduction(context);
        EXPECT_TRUE(introduction.hasNextScreen());
        // The fixture still holds the handler, so it can be checked afterwards. With the context
        // gone both calls do nothing, and the flag stays false.
        context.reset();
        EXPECT_FALSE(introduction.hasNextScreen());
        introduction.showNextScreen();
        introduction.finish();
        EXPECT_FALSE(handler->showNextScreen.value());
    });
}

TEST_F(IntroductionViewTest, HeaderIconIsHiddenUntilTheDelayOfEachShowingThenOpaqueAtOnce)
{
    withFakes([&] {
        HeaderView header(QStringLiteral("Quick Start"), QStringLiteral("Set up and start using Tolvan."));
        EXPECT_EQ(header.iconOpacity(), 0.0);
        header.show();
        // 0.309 seconds is still before the delay, and 0.309 + 0.002 = 0.311 is past it. Full
        // opacity is expected straight away, with no fade to run first.
        scheduler.advance(Platform::Duration(0.309));
        EXPECT_EQ(header.iconOpacity(), 0.0);
        scheduler.advance(Platform::Duration(0.002));
        EXPECT_EQ(header.iconOpacity(), 1.0);
        EXPECT_EQ(header.iconView()->size(), QSize(80, 80));

        // Shown again: the icon is never set back.
        header.hide();
        // The scheduler is not advanced after this second show, so the icon must have stayed
        // opaque through the hide.
        header.show();
        EXPECT_EQ(header.iconOpacity(), 1.0);
    });
}

TEST_F(IntroductionViewTest, HeaderGoneBeforeTheDelayLeavesNothingToRun)
{
    withFakes([&] {
        auto header = std::make_unique<HeaderView>(QStringLiteral("Quick Start"), QStringLiteral("Set up."));
        header->show();
        header.reset();
        // Destroying the header has to cancel its pending timer. Advancing a full second
        // afterwards goes well past the delay, so a callback left behind would run on a destroyed
        // view.
        EXPECT_EQ(scheduler.activeTimerCount(), 0u);
        scheduler.advance(Platform::Duration(1));
    });
}

} // namespace
} // namespace TolvanOnboarding
