/*
 * Implements the main scheduler on QTimer and the system clock on std::chrono. Both schedule
 * methods require the main thread and return a handle that owns its timer, so the caller must keep
 * the handle for as long as the timer should fire. The timer's timeout runs the stored action from
 * the event loop, and invalidating or destroying the handle stops it.
 */
#include <Platform/Scheduler.h>

#include <Platform/MainThreadCheck.h>

#include <QTimer>

#include <cmath>

namespace Platform {

namespace {

int milliseconds(Duration duration)
{
    // Rounds to the nearest millisecond and clamps negatives to zero: 0.0126 s gives 13, -1 s
    // gives 0.
    return static_cast<int>(std::max(0.0, std::round(duration.count() * 1000.0)));
}

// Owns a QTimer that lives on the main thread.
class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(Duration interval, Duration tolerance, bool repeats, std::function<void()> action)
        : m_action(std::move(action))
    {
        m_timer.setSingleShot(!repeats);
        m_timer.setInterval(milliseconds(interval));
        // Qt's coarse timers drift by up to 5 %; use them only where the
        // caller's tolerance allows it.
        const bool coarseIsFine = interval.count() > 0 && tolerance.count() >= interval.count() * 0.05;
        // For a 1 s interval a tolerance of 0.05 s or more picks the coarse timer; scheduleOnce
        // passes zero tolerance and so gets the precise one.
        m_timer.setTimerType(coarseIsFine ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this, repeats] {
            // Set before the action runs, so a one-shot handle already reports itself invalid from
            // inside its own action.
            if (!repeats)
                m_fired = true;
            // Copy: the action may destroy this handle.
            auto callback = m_action;
            // Must stay the last step, since the handle may no longer exist when the call returns.
            callback();
        });
        m_timer.start();
    }

    // TimerHandle
    void invalidate() override
    {
        m_timer.stop();
        m_fired = true;
    }
    bool isValid() const override { return !m_fired && m_timer.isActive(); }

private:
    std::function<void()> m_action;
    QTimer m_timer;
    bool m_fired { false };
};

class MainScheduler final : public Scheduler {
public:
    // Scheduler
    std::unique_ptr<TimerHandle> scheduleRepeating(Duration interval, Duration tolerance,
        std::function<void()> action) override
    {
        TOLVAN_REQUIRE_MAIN_THREAD();
        return std::make_unique<QtTimerHandle>(interval, tolerance, true, std::move(action));
    }

    std::unique_ptr<TimerHandle> scheduleOnce(Duration delay, std::function<void()> action) override
    {
        TOLVAN_REQUIRE_MAIN_THREAD();
        return std::make_unique<QtTimerHandle>(delay, Duration(0), false, std::move(action));
    }
};

class SystemClock final : public Clock {
public:
    // Clock
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

} // namespace

Scheduler& Scheduler::main()
{
    static MainScheduler scheduler;
    return scheduler;
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace Platform
