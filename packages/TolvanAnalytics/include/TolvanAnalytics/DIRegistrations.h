#pragma once

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/CrashReporter.h>

#include <TolvanDI/DI.h>

#include <memory>

namespace TolvanAnalytics {

// The analytics package's registrations.

// The one facade of the process, a singleton made on first resolution from
// `analyticsConfiguration()` (fatal when unset): enabled, with the providers
// of makeAnalyticsProviders(); disabled, with none, so neither client is
// made.
std::shared_ptr<Analytics> analytics(const TolvanDI::DI&);

// The one crash reporter of the process, a singleton; it needs no start-up
// value, so it may be resolved before analytics is configured.
std::shared_ptr<CrashReporter> crashReporter(const TolvanDI::DI&);

} // namespace TolvanAnalytics
