#pragma once

#include <Platform/DisplayLink.h>
#include <Platform/MediaTime.h>

#include <functional>
#include <memory>

namespace Platform {

// Where animations take their time and frames from. The system timebase is
// the steady clock and a precise QTimer at the screen's refresh rate; an
// absent clock or factory here stands for the system one.
struct AnimationTimebase {
    const MediaClock* clock { nullptr };
    std::function<std::unique_ptr<DisplayLink>()> makeDisplayLink;
};

// Installs a timebase while it lives and restores the previous one when
// destroyed. Installing and restoring both drop the running view property
// animations without completing them, so no animation outlives the clock it
// was timed on. Main thread only; the clock must outlive the scope.
class ScopedAnimationTimebase {
public:
    explicit ScopedAnimationTimebase(AnimationTimebase timebase);
    ~ScopedAnimationTimebase();
    ScopedAnimationTimebase(const ScopedAnimationTimebase&) = delete;
    ScopedAnimationTimebase& operator=(const ScopedAnimationTimebase&) = delete;

private:
    AnimationTimebase m_previous;
};

} // namespace Platform
