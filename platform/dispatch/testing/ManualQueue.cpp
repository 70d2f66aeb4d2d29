/*
 * Holds work items until a test calls drain, which runs them in order on the calling thread. Both
 * drain and sync mark this queue as current while work runs, so isCurrent answers as it would on a
 * real queue.
 */
#include "ManualQueue.h"

#include "../src/CurrentQueue.h"

namespace Platform {

ManualQueue::ManualQueue(std::string label)
    : m_label(std::move(label))
{
}

std::size_t ManualQueue::drain()
{
    CurrentQueue::Scope scope(this);
    std::size_t count = 0;
    while (true) {
        std::function<void()> item;
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty())
                return count;
            item = std::move(m_items.front());
            m_items.pop_front();
        }
        // Runs with the mutex released, because the item may call async on this queue and the
        // mutex is not recursive.
        item();
        ++count;
    }
}

std::size_t ManualQueue::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

void ManualQueue::async(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(work));
}

void ManualQueue::sync(const std::function<void()>& work)
{
    // Runs ahead of items still queued; it neither drains them nor waits for them.
    CurrentQueue::Scope scope(this);
    work();
}

bool ManualQueue::isCurrent() const { return CurrentQueue::isCurrent(this); }

} // namespace Platform
