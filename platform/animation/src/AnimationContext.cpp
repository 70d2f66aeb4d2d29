#include <Platform/AnimationContext.h>

#include <Platform/MainThreadCheck.h>

#include "AnimationGroup.h"
#include "PropertyAnimator.h"

#include <algorithm>
#include <vector>

namespace Platform {

namespace {

// The open contexts, innermost last. Each lives on the stack of the call that
// opened it.
std::vector<AnimationContext*>& openContexts()
{
    static std::vector<AnimationContext*> contexts;
    return contexts;
}

// Pops the context even if the changes leave by an exception.
class OpenContext {
public:
    explicit OpenContext(AnimationContext& context) { openContexts().push_back(&context); }
    ~OpenContext() { openContexts().pop_back(); }
    OpenContext(const OpenContext&) = delete;
    OpenContext& operator=(const OpenContext&) = delete;
};

std::shared_ptr<AnimationGroup> innermostGroup()
{
    const auto& contexts = openContexts();
    const auto found = std::find_if(contexts.rbegin(), contexts.rend(), [](const AnimationContext* context) {
        return context->group() != nullptr;
    });
    return found == contexts.rend() ? nullptr : (*found)->group();
}

} // namespace

AnimationContext::AnimationContext(std::shared_ptr<AnimationGroup> group)
    : m_group(std::move(group))
{
}

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
    std::function<void()> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto group = std::make_shared<AnimationGroup>();
    group->completion = std::move(completion);
    group->hold(); // while open, then until the next frame
    group->parent = innermostGroup();
    if (group->parent)
        group->parent->hold();
    {
        AnimationContext context(group);
        OpenContext open(context);
        changes(context);
    }
    PropertyAnimator::shared().releaseOnNextFrame(group);
}

void AnimationContext::runWithoutAnimation(const std::function<void()>& changes)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    AnimationContext context(nullptr);
    OpenContext open(context);
    changes();
}

AnimationContext* AnimationContext::current()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto& contexts = openContexts();
    return contexts.empty() ? nullptr : contexts.back();
}

void AnimationContext::setDuration(double seconds)
{
    // A negative or undefined length means no animation, as zero does.
    m_duration = seconds > 0.0 ? seconds : 0.0;
}

} // namespace Platform
