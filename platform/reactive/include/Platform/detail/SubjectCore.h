#pragma once

#include "Platform/Cancellable.h"
#include "Platform/Publisher.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Platform::detail {

// The subscriber list behind both subjects, shared with the publishers they
// hand out (those stay valid after the subject is gone; nothing sends to them
// any more). With a current value, each new subscriber gets it first.
//
// Threads: any thread may send or subscribe. The mutex guards the list and the
// value and is never held while a subscriber runs: a send delivers to a copy
// of the list, skipping subscribers cancelled since the copy was made.
template<typename T>
class SubjectCore final : public std::enable_shared_from_this<SubjectCore<T>> {
public:
    explicit SubjectCore(std::optional<T> currentValue)
        : m_currentValue(std::move(currentValue))
    {
    }

    AnyCancellable subscribe(Subscriber<T> subscriber)
    {
        auto entry = std::make_shared<Entry>(std::move(subscriber));
        std::optional<T> initial;
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(entry);
            initial = m_currentValue;
        }
        if (initial)
            entry->subscriber(*initial);
        return AnyCancellable([weakCore = this->weak_from_this(), weakEntry = std::weak_ptr<Entry>(entry)] {
            auto cancelled = weakEntry.lock();
            if (!cancelled)
                return;
            cancelled->isActive.store(false, std::memory_order_release);
            if (auto core = weakCore.lock())
                core->remove(cancelled);
        });
    }

    void send(T value)
    {
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(m_mutex);
            entries = m_entries;
            if (m_currentValue)
                m_currentValue = value;
        }
        for (const auto& entry : entries) {
            if (entry->isActive.load(std::memory_order_acquire))
                entry->subscriber(value);
        }
    }

    // Only for a core made with a current value.
    T currentValue() const
    {
        std::lock_guard lock(m_mutex);
        return *m_currentValue;
    }

    Publisher<T> publisher()
    {
        return Publisher<T>([core = this->shared_from_this()](Subscriber<T> subscriber) {
            return core->subscribe(std::move(subscriber));
        });
    }

private:
    struct Entry {
        explicit Entry(Subscriber<T> s)
            : subscriber(std::move(s))
        {
        }
        Subscriber<T> subscriber;
        std::atomic<bool> isActive { true };
    };

    void remove(const std::shared_ptr<Entry>& entry)
    {
        // The caller still holds `entry`, so it is never destroyed under the lock.
        std::lock_guard lock(m_mutex);
        auto it = std::find(m_entries.begin(), m_entries.end(), entry);
        if (it != m_entries.end())
            m_entries.erase(it);
    }

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::optional<T> m_currentValue;
};

} // namespace Platform::detail
