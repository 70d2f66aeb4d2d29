/*
 * Forwards provider calls to the suite client it owns. User properties go out twice: together as
 * default event parameters with their types kept, then one by one as text.
 */
#include <TolvanAnalytics/SuiteAnalyticsProvider.h>

#include <Platform/Fatal.h>

namespace TolvanAnalytics {

SuiteAnalyticsProvider::SuiteAnalyticsProvider(Platform::UserDefaults& standardDefaults, std::unique_ptr<SuiteAnalyticsClient> suite)
    : m_suite(std::move(suite))
{
    // Checked once here, so the other methods can use the client without a null check.
    if (!m_suite)
        Platform::fatalError("SuiteAnalyticsProvider needs a suite analytics client");
    standardDefaults.registerDefaults({ { kCrashOnExceptionsKey, true } });
}

void SuiteAnalyticsProvider::setUserID(const std::string& id)
{
    m_suite->setUserID(id);
}

void SuiteAnalyticsProvider::setUserProperties(const AnalyticsProperties& properties)
{
    m_suite->setDefaultEventParameters(properties);
    // An absent property is still passed on, as no value, rather than skipped.
    for (const auto& [key, value] : properties)
        m_suite->setUserProperty(key, value ? std::optional(value->description()) : std::nullopt);
}

void SuiteAnalyticsProvider::logEvent(const std::string& name, const AnalyticsProperties& properties)
{
    m_suite->logEvent(name, properties);
}

} // namespace TolvanAnalytics
