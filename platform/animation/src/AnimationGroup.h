#pragma once

#include <functional>
#include <memory>

namespace Platform {

// What an animation group waits for before its completion runs: one hold per
// animation started in it, per nested group, and one until the first frame
// after the group closed. Releasing the last hold runs the completion and
// releases the group's hold on its parent. Main thread only.
struct AnimationGroup {
    std::function<void()> completion;
    std::shared_ptr<AnimationGroup> parent;
    int holds { 0 };
    bool completed { false };

    void hold() { ++holds; }
    static void release(const std::shared_ptr<AnimationGroup>& group);
};

} // namespace Platform
