#pragma once

#include <Platform/Scheduler.h>

#include <memory>

namespace Tolvan {

// The owner of one scheduled main-queue timer: releasing the wrapper
// (replacing it, resetting the optional that holds it, or its owner going
// away) invalidates the timer, so a timer whose owner moved on never fires.
// Owners make the timer themselves and keep the wrapper in an optional
// field. It has no other behaviour. Main thread only, like the timer.
class SelfInvalidatingTimer {
public:
    explicit SelfInvalidatingTimer(std::unique_ptr<Platform::TimerHandle> timer);
    ~SelfInvalidatingTimer();
    SelfInvalidatingTimer(const SelfInvalidatingTimer&) = delete;
    SelfInvalidatingTimer& operator=(const SelfInvalidatingTimer&) = delete;

    const Platform::TimerHandle& timer() const { return *m_timer; }

private:
    const std::unique_ptr<Platform::TimerHandle> m_timer;
};

} // namespace Tolvan
