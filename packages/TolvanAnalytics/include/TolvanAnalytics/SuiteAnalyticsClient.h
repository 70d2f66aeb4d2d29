#pragma once

#include <TolvanAnalytics/AnalyticsPropertyValue.h>

#include <optional>
#include <string>

namespace TolvanAnalytics {

// The analytics client of the crash-report and analytics suite, as the suite
// provider uses it. Parameters keep absent values: the suite takes them as
// null. Called on the analytics queue only.
class SuiteAnalyticsClient {
public:
    virtual ~SuiteAnalyticsClient() = default;

    virtual void setUserID(const std::string& id) = 0;
    // Merged into the parameters attached to every later event; a null
    // parameter removes that default.
    virtual void setDefaultEventParameters(const AnalyticsProperties& parameters) = 0;
    // No value clears the user property.
    virtual void setUserProperty(const std::string& name, const std::optional<std::string>& value) = 0;
    virtual void logEvent(const std::string& name, const AnalyticsProperties& parameters) = 0;
};

} // namespace TolvanAnalytics
