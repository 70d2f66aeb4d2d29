/*
 * Builds the ready-made events and the properties of a failure. The three launch events are
 * function-local statics handed out by reference, so an assignment through one call is seen by
 * every later one.
 */
#include <TolvanAnalytics/AnalyticsEvent.h>

namespace TolvanAnalytics {

AnalyticsEvent& AnalyticsEvent::appInstalled()
{
    static AnalyticsEvent event { "app_installed", {} };
    return event;
}

AnalyticsEvent& AnalyticsEvent::appLaunched()
{
    static AnalyticsEvent event { "app_launched", {} };
    return event;
}

AnalyticsEvent& AnalyticsEvent::appSession()
{
    static AnalyticsEvent event { "app_session", {} };
    return event;
}

AnalyticsEvent AnalyticsEvent::appUpdated(std::string previousVersion)
{
    return { "app_updated", { { "app_previous_version", AnalyticsPropertyValue(std::move(previousVersion)) } } };
}

AnalyticsProperties AnalyticsEvent::error(const Platform::Error& error)
{
    return { { "error", AnalyticsPropertyValue(error.message) } };
}

AnalyticsProperties merging(AnalyticsProperties first, const AnalyticsProperties& second)
{
    // Overwrites where a plain insert would keep the old entry: {a: 1, b: 2} merged with {b:
    // absent} gives {a: 1, b: absent}.
    for (const auto& [key, value] : second)
        first.insert_or_assign(key, value);
    return first;
}

} // namespace TolvanAnalytics
