#pragma once

#include <Platform/TimingFunction.h>

#include <functional>
#include <memory>

namespace Platform {

struct AnimationGroup;

// The settings of one open animation group: how long the animations started
// in it run, along which curve, and whether setting an animatable property
// (AnimatedProperties.h) animates it at all.
//
// Groups nest. Each starts from the defaults (0.25 s, the default timing
// curve, implicit animation off), not from the enclosing group. A group's
// completion runs on a later frame of the display link, once every animation
// started in it has ended (run to its end, been replaced by a newer value of
// the same property, or lost its object) and every group nested in it has
// completed; a group that started nothing completes on the next frame. Main
// thread only; completions run on the main thread from the frame clock.
class AnimationContext {
public:
    static constexpr double kDefaultDuration = 0.25;

    // Opens a group, runs `changes` in it and closes it; `completion` (may be
    // empty) runs later as described above, exactly once.
    static void runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
        std::function<void()> completion = {});

    // Runs `changes` with implicit animation off and no group: the changes
    // take effect at once even inside an animating group.
    static void runWithoutAnimation(const std::function<void()>& changes);

    // The innermost open group's context, or null outside every group.
    static AnimationContext* current();

    double duration() const { return m_duration; }
    void setDuration(double seconds);
    const TimingFunction& timingFunction() const { return m_timingFunction; }
    void setTimingFunction(const TimingFunction& timingFunction) { m_timingFunction = timingFunction; }
    bool allowsImplicitAnimation() const { return m_allowsImplicitAnimation; }
    void setAllowsImplicitAnimation(bool allows) { m_allowsImplicitAnimation = allows; }

    // Whether a property set now should animate: inside a group that allows
    // implicit animation and runs longer than zero.
    bool animatesChanges() const { return m_allowsImplicitAnimation && m_duration > 0.0; }

    // The bookkeeping of this group's completion; null in a scope without
    // animation.
    const std::shared_ptr<AnimationGroup>& group() const { return m_group; }

    explicit AnimationContext(std::shared_ptr<AnimationGroup> group);
    AnimationContext(const AnimationContext&) = delete;
    AnimationContext& operator=(const AnimationContext&) = delete;

private:
    std::shared_ptr<AnimationGroup> m_group;
    double m_duration { kDefaultDuration };
    TimingFunction m_timingFunction { TimingFunction::defaultTiming() };
    bool m_allowsImplicitAnimation { false };
};

} // namespace Platform
