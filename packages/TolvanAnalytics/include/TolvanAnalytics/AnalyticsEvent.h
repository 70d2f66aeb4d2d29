#pragma once

#include <TolvanAnalytics/AnalyticsPropertyValue.h>

#include <Platform/Result.h>

#include <string>

namespace TolvanAnalytics {

// One usage event. Names of events and of their properties are lower-case
// words joined by underscores. A plain value type; callers build events
// directly from a name and properties.
struct AnalyticsEvent {
    std::string name;
    AnalyticsProperties properties;

    bool operator==(const AnalyticsEvent&) const = default;

    // "app_installed", "app_launched" and "app_session", without properties.
    // Each is made on first use and may be assigned, though nothing does;
    // whoever assigns one must do it before other threads read it.
    static AnalyticsEvent& appInstalled();
    static AnalyticsEvent& appLaunched();
    static AnalyticsEvent& appSession();

    // "app_updated" with the one property "app_previous_version".
    static AnalyticsEvent appUpdated(std::string previousVersion);

    // The properties that describe a failure: {"error": its message}.
    static AnalyticsProperties error(const Platform::Error& error);
};

// `first` with every entry of `second` written into it: an entry of `second`
// replaces the entry of the same key, an absent value included.
AnalyticsProperties merging(AnalyticsProperties first, const AnalyticsProperties& second);

} // namespace TolvanAnalytics
