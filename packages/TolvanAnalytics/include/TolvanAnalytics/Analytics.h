#pragma once

#include <TolvanAnalytics/AnalyticsEvent.h>
#include <TolvanAnalytics/AnalyticsPropertyValue.h>

#include <string>

namespace TolvanAnalytics {

// The system's one entry point for usage analytics, resolved from the
// container as `TolvanAnalytics::analytics`. Callable from any thread; every
// call returns once each analytics service has been handed its data, and
// none reports a failure.
class Analytics {
public:
    virtual ~Analytics() = default;

    virtual void setUserID(const std::string& id) = 0;
    virtual void setUserProperties(const AnalyticsProperties& properties) = 0;
    virtual void log(const AnalyticsEvent& event) = 0;
};

} // namespace TolvanAnalytics
