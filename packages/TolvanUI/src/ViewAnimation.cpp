/*
 * Runs a set of view changes either at once or inside an animation group.
 */
#include <TolvanUI/ViewAnimation.h>

#include <Platform/AnimationContext.h>
#include <Platform/MainThreadCheck.h>

namespace TolvanUI {

void animate(std::optional<double> duration, const Platform::TimingFunction& timingFunction, Animated animated,
    const std::function<void()>& changes, std::function<void()> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (animated == Animated::no) {
        // The completion runs here before animate() returns, so callers must be ready for it that
        // early.
        Platform::AnimationContext::runWithoutAnimation(changes);
        if (completion)
            completion();
        return;
    }
    Platform::AnimationContext::runAnimationGroup(
        [&](Platform::AnimationContext& context) {
            // Without a duration the group keeps its own. The settings precede changes() so that
            // they are in force when it runs.
            if (duration)
                context.setDuration(*duration);
            context.setTimingFunction(timingFunction);
            context.setAllowsImplicitAnimation(true);
            changes();
        },
        std::move(completion));
}

} // namespace TolvanUI
