/*
 * Keeps log entries in memory for tests, behind one mutex shared by writers and readers.
 */
#include "CapturingLogSink.h"

#include <algorithm>

namespace Platform {

// m_scope is the last member, so the mutex and the list exist before the sink is installed and
// outlast its removal.
CapturingLogSink::CapturingLogSink()
    : m_scope(*this)
{
}

std::vector<LogEntry> CapturingLogSink::entries() const
{
    std::lock_guard lock(m_mutex);
    // A copy, so the caller can walk it while other threads keep writing.
    return m_entries;
}

std::vector<std::string> CapturingLogSink::messages() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    for (const auto& entry : m_entries)
        result.push_back(entry.message);
    return result;
}

bool CapturingLogSink::contains(std::string_view message) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
        [&](const LogEntry& entry) { return entry.message == message; });
}

void CapturingLogSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void CapturingLogSink::write(const LogEntry& entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

} // namespace Platform
