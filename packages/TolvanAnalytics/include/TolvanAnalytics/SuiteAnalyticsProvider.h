#pragma once

#include <TolvanAnalytics/AnalyticsProvider.h>
#include <TolvanAnalytics/SuiteAnalyticsClient.h>

#include <Platform/UserDefaults.h>

#include <memory>

namespace TolvanAnalytics {

// The provider over the suite's analytics client. Every user property reaches
// the suite twice: as a default parameter of later events (absent as null)
// and as a user property in text form (absent clears it). Owns its client,
// which must not be null.
class SuiteAnalyticsProvider final : public AnalyticsProvider {
public:
    // Registered as true when the provider is made (a value the user stored
    // still wins). No exception handler of this program reads it on Linux;
    // it is registered so the setting reads the same to anyone who asks.
    static constexpr const char* kCrashOnExceptionsKey = "NSApplicationCrashOnExceptions";

    SuiteAnalyticsProvider(Platform::UserDefaults& standardDefaults, std::unique_ptr<SuiteAnalyticsClient> suite);

    // AnalyticsProvider
    void setUserID(const std::string& id) override;
    void setUserProperties(const AnalyticsProperties& properties) override;
    void logEvent(const std::string& name, const AnalyticsProperties& properties) override;

private:
    std::unique_ptr<SuiteAnalyticsClient> m_suite;
};

} // namespace TolvanAnalytics
