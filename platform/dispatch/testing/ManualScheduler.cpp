/*
 * Simulates timers on a fake clock, with no event loop or thread behind them. Scheduling stores an
 * entry in a map shared with the handles, and advance repeatedly picks the earliest due entry,
 * moves the clock to it and runs its action. A handle removes its entry when invalidated or
 * destroyed, so a test must keep the handle for the timer to fire.
 */
#include "ManualScheduler.h"

#include <limits>

namespace Platform {

struct ManualScheduler::Entry {
    TimePoint due;
    Duration interval;
    bool repeats { false };
    bool valid { true };
    std::function<void()> action;
};

namespace {

using Entries = std::map<int, std::shared_ptr<ManualScheduler::Entry>>;

class ManualTimerHandle final : public TimerHandle {
public:
    ManualTimerHandle(std::weak_ptr<Entries> entries, int id, std::shared_ptr<ManualScheduler::Entry> entry)
        : m_entries(std::move(entries))
        , m_id(id)
        , m_entry(std::move(entry))
    {
    }
    ~ManualTimerHandle() override { invalidate(); }

    // TimerHandle
    void invalidate() override
    {
        m_entry->valid = false;
        // The handle holds the map weakly, so it may outlive the scheduler; then only its own
        // entry is marked invalid.
        if (auto entries = m_entries.lock())
            entries->erase(m_id);
    }
    bool isValid() const override { return m_entry->valid; }

private:
    std::weak_ptr<Entries> m_entries;
    int m_id;
    std::shared_ptr<ManualScheduler::Entry> m_entry;
};

TimePoint::duration toClock(Duration duration)
{
    return std::chrono::duration_cast<TimePoint::duration>(duration);
}

} // namespace

ManualScheduler::ManualScheduler(FakeClock& clock)
    : m_clock(clock)
    , m_entries(std::make_shared<Entries>())
{
}

ManualScheduler::~ManualScheduler() = default;

std::unique_ptr<TimerHandle> ManualScheduler::scheduleRepeating(Duration interval, Duration,
    std::function<void()> action)
{
    return schedule(interval, true, std::move(action));
}

std::unique_ptr<TimerHandle> ManualScheduler::scheduleOnce(Duration delay, std::function<void()> action)
{
    return schedule(delay, false, std::move(action));
}

std::unique_ptr<TimerHandle> ManualScheduler::schedule(Duration interval, bool repeats, std::function<void()> action)
{
    auto entry = std::make_shared<Entry>(Entry { m_clock.now() + toClock(interval), interval, repeats, true, std::move(action) });
    const int id = m_nextId++;
    (*m_entries)[id] = entry;
    return std::make_unique<ManualTimerHandle>(m_entries, id, entry);
}

void ManualScheduler::advance(Duration duration)
{
    const TimePoint end = m_clock.now() + toClock(duration);
    // Scans afresh after each firing, because an action may schedule or cancel timers and so
    // change the map. A 1 s repeating timer advanced by 2.5 s fires at 1 and 2, is left due at 3,
    // and the clock ends at 2.5.
    while (true) {
        // The earliest due timer; ties fire in scheduling order.
        int nextId = -1;
        std::shared_ptr<Entry> next;
        for (const auto& [id, entry] : *m_entries) {
            // The strict comparison keeps the first of equal due times, and the map iterates by
            // ascending id, which is scheduling order.
            if (entry->valid && entry->due <= end && (!next || entry->due < next->due)) {
                nextId = id;
                next = entry;
            }
        }
        if (!next)
            break;
        // A timer can be overdue if the test moved the clock directly; the clock is then left
        // alone rather than turned back.
        if (next->due > m_clock.now())
            m_clock.set(next->due);
        // Re-arming or removal comes before the action, so the action sees its timer's new state
        // and can still cancel a repeating one. The next due time counts from the previous one,
        // not from now, so an overdue timer catches up on each missed firing.
        if (next->repeats) {
            // A zero interval would fire forever within one advance.
            next->due += std::max(toClock(next->interval), TimePoint::duration(1));
        } else {
            next->valid = false;
            m_entries->erase(nextId);
        }
        auto action = next->action;
        action();
    }
    m_clock.set(end);
}

std::size_t ManualScheduler::activeTimerCount() const { return m_entries->size(); }

} // namespace Platform
