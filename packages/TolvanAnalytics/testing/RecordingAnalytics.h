#pragma once

#include <TolvanAnalytics/Analytics.h>

#include <mutex>
#include <string>
#include <vector>

namespace TolvanAnalytics {

// Analytics that keeps every call, in order; safe from any thread.
class RecordingAnalytics final : public Analytics {
public:
    std::vector<AnalyticsEvent> events() const;
    // Every setUserProperties call, one entry per call.
    std::vector<AnalyticsProperties> userProperties() const;
    void clear();

    // Analytics
    void setUserID(const std::string&) override { }
    void setUserProperties(const AnalyticsProperties& properties) override;
    void log(const AnalyticsEvent& event) override;

private:
    mutable std::mutex m_mutex;
    std::vector<AnalyticsEvent> m_events;
    std::vector<AnalyticsProperties> m_userProperties;
};

} // namespace TolvanAnalytics
