#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

using Duration = std::chrono::duration<double>; // seconds
using TimePoint = std::chrono::system_clock::time_point;

// Wall-clock time. Tests use a fake one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    static Clock& system();
};

// A scheduled timer; it stops firing when invalidated or destroyed.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// Run-loop timers. The main scheduler fires on the main queue (Qt event loop);
// the tolerance lets the loop coalesce wake-ups.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual std::unique_ptr<TimerHandle> scheduleRepeating(Duration interval, Duration tolerance,
        std::function<void()> action) = 0;
    virtual std::unique_ptr<TimerHandle> scheduleOnce(Duration delay, std::function<void()> action) = 0;

    static Scheduler& main();
};

} // namespace Platform
