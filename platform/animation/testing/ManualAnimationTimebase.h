#pragma once

#include <Platform/AnimationTimebase.h>

#include <memory>

namespace Platform {

// A media clock and display links that move only when the test moves them,
// installed while this lives. `advance` moves the clock, then delivers one
// frame at the new time to every running link, in creation order; a link
// made or started by a frame handler first gets the next frame. Main thread
// only; the links it makes may outlive it (they then never fire again).
class ManualAnimationTimebase {
public:
    static constexpr double kStartTime = 1000.0;

    ManualAnimationTimebase();
    ~ManualAnimationTimebase();
    ManualAnimationTimebase(const ManualAnimationTimebase&) = delete;
    ManualAnimationTimebase& operator=(const ManualAnimationTimebase&) = delete;

    double now() const;
    // Moves the clock without a frame.
    void setNow(double time);
    void advance(double seconds);
    // `count` frames, `interval` apart.
    void runFrames(int count, double interval = 1.0 / 60.0);
    // Frames 1/60 s apart until no link runs, at most `limit` seconds' worth.
    void runUntilIdle(double limit = 10.0);

    int madeLinkCount() const;
    int runningLinkCount() const;
    // While set, making a display link fails as when no frame clock can run.
    void setLinksFail(bool fail);

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<ScopedAnimationTimebase> m_scope;
};

} // namespace Platform
