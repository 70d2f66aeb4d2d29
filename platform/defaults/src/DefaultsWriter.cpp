#include "DefaultsWriter.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace Platform {

namespace {

// The lowest priority there is, as the store's indexing thread has.
constexpr int kWriterNiceValue = 19;

} // namespace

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
    // Saving settings is background work: it yields to the copy that
    // changed them and to the interface.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWriterNiceValue);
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
