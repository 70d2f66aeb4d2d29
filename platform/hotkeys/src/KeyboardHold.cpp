#include "KeyboardHold.h"

namespace Platform {

KeyboardHold::KeyboardHold(std::chrono::milliseconds limit, std::function<void(End)> thaw)
    : m_limit(limit)
    , m_thaw(std::move(thaw))
    , m_thread([this] { run(); })
{
}

KeyboardHold::~KeyboardHold()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    release();
}

void KeyboardHold::begin()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_deadline)
            return;
        m_deadline = Clock::now() + m_limit;
    }
    m_changed.notify_all();
}

bool KeyboardHold::release()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_deadline)
            return false;
        m_deadline.reset();
    }
    m_changed.notify_all();
    m_thaw(End::Released);
    return true;
}

bool KeyboardHold::isHeld()
{
    const std::lock_guard lock(m_mutex);
    return m_deadline.has_value();
}

void KeyboardHold::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_deadline) {
            m_changed.wait(lock);
            continue;
        }
        // Woken early by a release or a stop; a new hold begun meanwhile
        // has a deadline of its own.
        const Clock::time_point deadline = *m_deadline;
        m_changed.wait_until(lock, deadline);
        if (m_stopping || !m_deadline || *m_deadline != deadline || Clock::now() < deadline)
            continue;
        m_deadline.reset();
        lock.unlock();
        m_thaw(End::LimitReached);
        lock.lock();
    }
}

} // namespace Platform
