#pragma once

namespace Platform {

// The monotonic time base of every animation, in seconds. Readable from any
// thread; tests install a clock they move by hand (ManualAnimationTimebase).
class MediaClock {
public:
    virtual ~MediaClock() = default;
    virtual double now() const = 0;
};

// The installed media clock's time: the steady clock unless a test installed
// its own. Two readings never go backwards.
double currentMediaTime();

} // namespace Platform
