#pragma once

#include <TolvanAnalytics/AnalyticsPropertyValue.h>

#include <map>
#include <string>
#include <vector>

namespace TolvanAnalytics {

// The product-analytics client, as the project provider uses it. Its values
// are always present: absence is expressed by the removal operations. Called
// on the analytics queue only.
class ProjectAnalyticsClient {
public:
    using Properties = std::map<std::string, AnalyticsPropertyValue>;

    virtual ~ProjectAnalyticsClient() = default;

    // Later events and profile changes belong to this user.
    virtual void identify(const std::string& distinctID) = 0;
    // Merged into the properties attached to every later event.
    virtual void registerSuperProperties(const Properties& properties) = 0;
    virtual void unregisterSuperProperty(const std::string& name) = 0;
    // Merged into the user's profile.
    virtual void setProfileProperties(const Properties& properties) = 0;
    virtual void removeProfileProperties(const std::vector<std::string>& names) = 0;
    virtual void track(const std::string& event, const Properties& properties) = 0;
};

} // namespace TolvanAnalytics
