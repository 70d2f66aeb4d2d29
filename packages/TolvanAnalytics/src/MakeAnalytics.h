#pragma once

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/AnalyticsConfiguration.h>

#include <memory>

namespace TolvanAnalytics {

// What the `analytics` registration makes from the configuration it read:
// the facade with the providers of makeAnalyticsProviders() when enabled,
// with none otherwise, and this machine's model identifier.
std::shared_ptr<Analytics> makeAnalytics(const AnalyticsConfiguration& configuration);

} // namespace TolvanAnalytics
