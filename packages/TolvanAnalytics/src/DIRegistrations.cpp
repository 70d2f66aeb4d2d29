/*
 * Makes the two services of this module, the analytics facade and the crash reporter, from
 * factories handed to the container's singleton helper. The analytics factory reads the
 * configuration when it runs, not when it is registered.
 */
#include <TolvanAnalytics/DIRegistrations.h>

#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanAnalytics/AnalyticsImpl.h>
#include <TolvanAnalytics/AnalyticsProviders.h>
#include <TolvanAnalytics/CrashReporterImpl.h>

#include <TolvanPlatform/Device.h>

#include "MakeAnalytics.h"

namespace TolvanAnalytics {

std::shared_ptr<Analytics> makeAnalytics(const AnalyticsConfiguration& configuration)
{
    AnalyticsImpl::Providers providers;
    // When disabled, makeAnalyticsProviders() is not run at all, so it can't create a log file
    // either.
    if (configuration.isEnabled)
        providers = makeAnalyticsProviders();
    return std::make_shared<AnalyticsImpl>(
        configuration, std::move(providers), TolvanPlatform::Device::shared().modelIdentifier().toStdString());
}

std::shared_ptr<Analytics> analytics(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([] { return makeAnalytics(analyticsConfiguration().value()); });
}

std::shared_ptr<CrashReporter> crashReporter(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([] { return std::make_shared<CrashReporterImpl>(); });
}

} // namespace TolvanAnalytics
