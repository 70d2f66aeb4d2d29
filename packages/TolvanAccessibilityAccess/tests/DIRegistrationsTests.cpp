#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>

#include <TolvanRouting/EmptyTransition.h>
#include <TolvanRouting/Router.h>

#include <TolvanDI/DI.h>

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

} // namespace
} // namespace TolvanAccessibilityAccess
