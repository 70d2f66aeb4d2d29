/*
 * Stores logged events and user property calls in two lists guarded by one mutex. The getters
 * return copies made under the lock, so a caller can read them while other threads keep logging.
 */
#include "RecordingAnalytics.h"

namespace TolvanAnalytics {

std::vector<AnalyticsEvent> RecordingAnalytics::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<AnalyticsProperties> RecordingAnalytics::userProperties() const
{
    std::lock_guard lock(m_mutex);
    return m_userProperties;
}

void RecordingAnalytics::clear()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
    m_userProperties.clear();
}

void RecordingAnalytics::setUserProperties(const AnalyticsProperties& properties)
{
    std::lock_guard lock(m_mutex);
    m_userProperties.push_back(properties);
}

void RecordingAnalytics::log(const AnalyticsEvent& event)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
}

} // namespace TolvanAnalytics
