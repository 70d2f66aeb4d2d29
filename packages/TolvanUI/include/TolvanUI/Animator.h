#pragma once

#include <TolvanUI/Animation.h>
#include <TolvanUI/BasicAnimation.h>
#include <TolvanUI/Clock.h>

#include <QString>

#include <memory>
#include <unordered_map>

namespace TolvanUI {

// Runs animations of values that view properties do not reach (a scroll
// offset, the cards' layouts) under text keys, frame by frame on a display
// link it makes on the first start() that finds animations and keeps for its
// lifetime. The link runs only while animations remain: the first tick that
// leaves none stops it.
//
// Every animation ends exactly once: completed with true by the tick that
// reaches its end, or with false when removed or replaced. A finished
// animation takes its key out of the table only while the key still holds
// it, so a replacement stored by a callback in the same tick runs on and
// completes once itself.
//
// Main thread only. The owner keeps the animator; destroying it, even from
// one of its own callbacks, completes nothing further and stops its link.
// A display link that cannot be made leaves the animations waiting; the
// next start() tries again.
class Animator {
public:
    Animator();
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    const Animation* animation(const QString& key) const;

    // Stores the animation under the key after removing (and completing with
    // false) whatever the key held. Does not start the clock.
    template <Interpolatable Value>
    void add(BasicAnimation<Value> animation, const QString& key)
    {
        add(std::make_shared<BasicAnimationEntry<Value>>(std::move(animation)), key);
    }
    void add(std::shared_ptr<Animation> animation, const QString& key);

    // Removes the key's animation, completes it with false and returns it;
    // nothing when the key holds none.
    std::shared_ptr<Animation> removeAnimation(const QString& key);
    // Removes and completes with false every animation the table held at the call.
    void removeAllAnimations();

    // Runs the clock when the table holds animations, making it first if need be.
    void start();
    void stop();
    bool isRunning() const;

    // Advances every animation to a frame's media time; called by the clock.
    void tick(double time);

    std::size_t animationCount() const { return m_animations.size(); }

private:
    struct Entry;

    // Calls the entry's completion unless it already ran; false when the
    // callback destroyed this animator.
    bool complete(Entry& entry, bool finished);

    std::unordered_map<QString, std::shared_ptr<Entry>> m_animations;
    std::unique_ptr<Clock> m_clock;
    std::shared_ptr<bool> m_alive;
};

} // namespace TolvanUI
