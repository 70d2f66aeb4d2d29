#pragma once

#include <TolvanAnalytics/AnalyticsPropertyValue.h>

#include <string>

namespace TolvanAnalytics {

// One analytics service behind the facade. Called only on the analytics
// queue, one call at a time, so an implementation takes no lock of its own;
// it must never call back into the facade. Nothing is reported back: a
// provider that cannot deliver keeps the problem to itself.
class AnalyticsProvider {
public:
    virtual ~AnalyticsProvider() = default;

    virtual void setUserID(const std::string& id) = 0;
    virtual void setUserProperties(const AnalyticsProperties& properties) = 0;
    virtual void logEvent(const std::string& name, const AnalyticsProperties& properties) = 0;
};

} // namespace TolvanAnalytics
