#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>

#include <TolvanRouting/EmptyTransition.h>
#include <TolvanRouting/Router.h>

#include <TolvanDI/DI.h>

#include "AccessScreenTestSupport.h"
#include "SessionEnvironment.h"

#include <QTest>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace TolvanAccessibilityAccess {
namespace {

TEST(DIRegistrationsTest, EveryUserGetsTheOneAccessibilityService)
{
    TolvanDI::DI::withMocks([] {
        const auto first = TolvanDI::DI::resolve(accessibilityService);
        const auto second = TolvanDI::DI::resolve(accessibilityService);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, second);
        EXPECT_NE(dynamic_cast<AccessibilityServiceImpl*>(first.get()), nullptr);
    });
}

TEST(DIRegistrationsTest, EachResolutionMakesANewRouterThatShowsNothing)
{
    const auto first = TolvanDI::DI::resolve(urlRoute);
    const auto second = TolvanDI::DI::resolve(urlRoute);
    EXPECT_NE(first, second);

    const auto* router = dynamic_cast<TolvanRouting::Router*>(first.get());
    ASSERT_NE(router, nullptr);
    ASSERT_NE(dynamic_cast<TolvanRouting::EmptyTransition*>(router->rootTransition().get()), nullptr);
    EXPECT_FALSE(router->rootTransition()->isAnimated());
}

TEST(DIRegistrationsTest, EachCallMakesANewPresenter)
{
    const auto first = makeAccessibilityAccessPresenter();
    const auto second = makeAccessibilityAccessPresenter();
    EXPECT_NE(first, second);
    EXPECT_NE(dynamic_cast<AccessibilityAccessPresenterImpl*>(first.get()), nullptr);
}

class OnboardingAccessViewTest : public AccessScreenFixture, public testing::Test {};

TEST_F(OnboardingAccessViewTest, TheFactorysScreenSkipsWithCancelOnEscape)
{
    SessionEnvironment session = SessionEnvironment::x11();
    withFakes([&] {
        std::vector<EnableAccessibilityAccessResult> results;
        std::unique_ptr<QWidget> screen(
            makeOnboardingAccessView()([&](EnableAccessibilityAccessResult result) { results.push_back(result); }));
        screen->show();
        screen->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        EXPECT_EQ(results, std::vector<EnableAccessibilityAccessResult> { EnableAccessibilityAccessResult::Cancel });
        const TolvanAnalytics::AnalyticsProperties onboarding {
            { "configuration", TolvanAnalytics::AnalyticsPropertyValue("onboarding") } };
        ASSERT_FALSE(m_analytics->events.empty());
        EXPECT_EQ(m_analytics->events.back().properties, onboarding);
    });
}

} // namespace
} // namespace TolvanAccessibilityAccess
