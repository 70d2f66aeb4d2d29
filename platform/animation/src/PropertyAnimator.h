#pragma once

#include <Platform/DisplayLink.h>
#include <Platform/TimingFunction.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct AnimationGroup;

// Runs the property animations that animation groups start, one frame at a
// time on one display link, which runs only while an animation or a group's
// wait for its next frame remains. A property is an (object, key) pair; a new
// value for it replaces its running animation.
//
// One per installed timebase (shared()); main thread only. Dropping it (a new
// timebase) drops its animations and waits without running any completion.
// When no display link can be made, animations end at once and groups
// complete at once, since no frame would ever come.
class PropertyAnimator {
public:
    // Applies the value at an eased progress; exactly 1 applies the end value.
    using Step = std::function<void(double progress)>;

    PropertyAnimator();
    ~PropertyAnimator();
    PropertyAnimator(const PropertyAnimator&) = delete;
    PropertyAnimator& operator=(const PropertyAnimator&) = delete;

    static PropertyAnimator& shared();
    static void resetShared();

    // Sets the property to its end value: animated within the current
    // animation context when that animates changes, at once otherwise.
    // `reachedEnd` runs after the end value was applied: at once, or after
    // the animation's last frame, but not when it was replaced or its object
    // went away.
    void set(QObject& owner, std::string_view key, Step step, std::function<void()> reachedEnd = {});

    bool isAnimating(const QObject& owner, std::string_view key) const;
    std::size_t animationCount() const { return m_animations.size(); }

    // Releases the group's hold on the next frame.
    void releaseOnNextFrame(std::shared_ptr<AnimationGroup> group);

private:
    struct Animation {
        QPointer<QObject> owner;
        std::string key;
        double startTime { 0 };
        double duration { 0 };
        TimingFunction timing { TimingFunction::linear() };
        Step step;
        std::function<void()> reachedEnd;
        std::shared_ptr<AnimationGroup> group;
        bool ended { false };
    };
    enum class Ending { reached, cut };

    void tick(double now);
    void end(const std::shared_ptr<Animation>& animation, Ending ending);
    void cancel(const QObject& owner, std::string_view key);
    bool ensureRunning();
    void endEverythingNow();

    std::vector<std::shared_ptr<Animation>> m_animations; // in start order
    std::vector<std::shared_ptr<AnimationGroup>> m_frameHolds;
    std::unique_ptr<DisplayLink> m_link;
    bool m_reportedNoLink { false };
};

} // namespace Platform
