#include "DefaultsWriter.h"

#include <utility>

namespace Platform {

DefaultsWriter::DefaultsWriter(std::function<void()> write)
    : m_write(std::move(write))
    , m_thread([this] { run(); })
{
}

DefaultsWriter::~DefaultsWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_isStopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DefaultsWriter::request()
{
    {
        std::lock_guard lock(m_mutex);
        m_isRequested = true;
    }
    m_wake.notify_one();
}

void DefaultsWriter::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_isRequested || m_isStopping; });
        if (!m_isRequested)
            return;
        m_isRequested = false;
        lock.unlock();
        m_write();
        lock.lock();
    }
}

} // namespace Platform
