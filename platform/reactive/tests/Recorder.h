/*
 * Subscribes to a publisher and appends each delivered value to a list under a mutex, handing out
 * copies of that list.
 */
#pragma once

#include <Platform/Publisher.h>

#include <mutex>
#include <vector>

// Keeps every value a publisher delivers, safe to read from another thread.
template<typename T>
class Recorder {
public:
    // The callback keeps a pointer to this recorder, so the recorder must stay alive while
    // subscribed.
    void record(const Platform::Publisher<T>& publisher)
    {
        m_cancellable = publisher.sink([this](const T& value) {
            std::lock_guard lock(m_mutex);
            m_values.push_back(value);
        });
    }
    std::vector<T> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_values.size();
    }
    Platform::AnyCancellable& cancellable() { return m_cancellable; }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_values;
    // Declared last so that it is destroyed first, ending deliveries before the list and mutex go
    // away.
    Platform::AnyCancellable m_cancellable;
};
