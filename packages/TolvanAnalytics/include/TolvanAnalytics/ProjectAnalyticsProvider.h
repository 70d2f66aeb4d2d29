#pragma once

#include <TolvanAnalytics/AnalyticsProvider.h>
#include <TolvanAnalytics/ProjectAnalyticsClient.h>

#include <memory>

namespace TolvanAnalytics {

// The provider over the product-analytics client. Absent values never reach
// the client as values: an event leaves them out, and user properties
// unregister them as super properties and remove them from the profile.
// Owns its client; without one (no project token) it does nothing.
class ProjectAnalyticsProvider final : public AnalyticsProvider {
public:
    // The profile property that carries the user id.
    static constexpr const char* kUserIDProfileProperty = "$user_id";

    explicit ProjectAnalyticsProvider(std::unique_ptr<ProjectAnalyticsClient> reporter);

    const ProjectAnalyticsClient* reporter() const { return m_reporter.get(); }

    // AnalyticsProvider
    void setUserID(const std::string& id) override;
    void setUserProperties(const AnalyticsProperties& properties) override;
    void logEvent(const std::string& name, const AnalyticsProperties& properties) override;

private:
    std::unique_ptr<ProjectAnalyticsClient> m_reporter;
};

} // namespace TolvanAnalytics
