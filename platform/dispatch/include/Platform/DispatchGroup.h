#pragma once

#include <Platform/DispatchQueue.h>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform {

// Counts outstanding work: `enter` before each piece, `leave` when it ends.
// Each `notify` runs once on its queue when the count is (or next gets back
// to) zero. Thread-safe; a leave without an enter is ignored. Notified queues
// must outlive the group's last leave.
class DispatchGroup {
public:
    void enter()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }

    void leave()
    {
        std::vector<std::pair<DispatchQueue*, std::function<void()>>> ready;
        {
            std::lock_guard lock(m_mutex);
            if (m_count == 0)
                return;
            if (--m_count == 0)
                ready.swap(m_notifications);
        }
        for (auto& [queue, action] : ready)
            queue->async(std::move(action));
    }

    void notify(DispatchQueue& queue, std::function<void()> action)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_count > 0) {
                m_notifications.emplace_back(&queue, std::move(action));
                return;
            }
        }
        queue.async(std::move(action));
    }

private:
    std::mutex m_mutex;
    int m_count { 0 };
    std::vector<std::pair<DispatchQueue*, std::function<void()>>> m_notifications;
};

} // namespace Platform
