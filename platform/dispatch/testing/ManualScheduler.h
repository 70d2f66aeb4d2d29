#pragma once

#include <Platform/Scheduler.h>

#include "FakeClock.h"

#include <map>
#include <memory>

namespace Platform {

// Timers driven by a fake clock: `advance` moves the clock and fires every
// timer that falls due, in time order, re-arming the repeating ones.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(FakeClock& clock);
    ~ManualScheduler() override;

    void advance(Duration duration);
    std::size_t activeTimerCount() const;

    // Scheduler
    std::unique_ptr<TimerHandle> scheduleRepeating(Duration interval, Duration tolerance,
        std::function<void()> action) override;
    std::unique_ptr<TimerHandle> scheduleOnce(Duration delay, std::function<void()> action) override;

    struct Entry;

private:
    std::unique_ptr<TimerHandle> schedule(Duration interval, bool repeats, std::function<void()> action);

    FakeClock& m_clock;
    std::shared_ptr<std::map<int, std::shared_ptr<Entry>>> m_entries;
    int m_nextId { 0 };
};

} // namespace Platform
