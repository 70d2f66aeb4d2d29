#pragma once

#include <Platform/Scheduler.h>

#include <atomic>

namespace Platform {

// A clock that moves only when the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = TimePoint(std::chrono::seconds(1'700'000'000)))
        : m_now(start)
    {
    }

    void set(TimePoint now) { m_now = now; }
    void advance(Duration duration)
    {
        m_now = m_now.load() + std::chrono::duration_cast<TimePoint::duration>(duration);
    }

    // Clock
    TimePoint now() const override { return m_now; }

private:
    std::atomic<TimePoint> m_now;
};

} // namespace Platform
