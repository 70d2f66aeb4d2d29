/*
 * Copies each message into a string of its own, since the view need not outlive the call, under
 * the lock that also covers reading.
 */
#include "RecordingCrashReporter.h"

namespace TolvanAnalytics {

std::vector<std::string> RecordingCrashReporter::nonFatals() const
{
    std::lock_guard lock(m_mutex);
    return m_nonFatals;
}

void RecordingCrashReporter::recordNonFatal(std::string_view message)
{
    std::lock_guard lock(m_mutex);
    m_nonFatals.emplace_back(message);
}

} // namespace TolvanAnalytics
