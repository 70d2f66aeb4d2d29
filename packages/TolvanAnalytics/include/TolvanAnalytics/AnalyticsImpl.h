#pragma once

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanAnalytics/AnalyticsProvider.h>

#include <memory>
#include <string>
#include <vector>

namespace TolvanAnalytics {

// The analytics facade. Every provider call of the process runs synchronously
// on the one analytics queue ("<bundle id>.analytics", utility priority), so
// calls from any number of threads reach the providers one at a time, in the
// order they reached the queue, and the caller waits for them. A call made
// from the analytics queue itself runs inline.
//
// Making it hands the cached user id (if any) to the providers, then the three
// device properties. Its fields never change after that; it shares its
// providers and the defaults.
class AnalyticsImpl final : public Analytics {
public:
    using Providers = std::vector<std::shared_ptr<AnalyticsProvider>>;

    // Where the last user id set is kept, as text; it outlives the process.
    static constexpr const char* kCachedUserIDKey = "cached-user-id";

    // The device properties sent when the facade is made. The platform and
    // family are fixed texts of this build; the model identifier is the
    // machine's (given by the caller, so tests need no real machine).
    static constexpr const char* kDevicePlatformKey = "device_platform";
    static constexpr const char* kDeviceFamilyKey = "device_family";
    static constexpr const char* kDeviceModelIdentifierKey = "device_model_identifier";
    static constexpr const char* kDevicePlatform = "Linux";
    static constexpr const char* kDeviceFamily = "Mac";

    // `configuration.defaults` null is a fatal error. With analytics off the
    // caller passes no providers; events are dropped either way.
    AnalyticsImpl(AnalyticsConfiguration configuration, Providers providers, const std::string& deviceModelIdentifier);

    AnalyticsImpl(const AnalyticsImpl&) = delete;
    AnalyticsImpl& operator=(const AnalyticsImpl&) = delete;

    bool isEnabled() const { return m_isEnabled; }
    const std::shared_ptr<Platform::UserDefaults>& defaults() const { return m_defaults; }
    const Providers& providers() const { return m_providers; }

    // Analytics
    // Hands the id to the providers, then caches it — whether or not
    // analytics is on.
    void setUserID(const std::string& id) override;
    void setUserProperties(const AnalyticsProperties& properties) override;
    // Returns at once when analytics is off.
    void log(const AnalyticsEvent& event) override;

private:
    void setDefaultProperties(const std::string& deviceModelIdentifier);

    bool m_isEnabled;
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    Providers m_providers;
};

} // namespace TolvanAnalytics
