#pragma once

#include <Platform/UserDefaults.h>

#include <TolvanDI/SharedConfiguration.h>

#include <memory>

namespace TolvanAnalytics {

// The analytics start-up value: whether analytics is on, and the defaults in
// which the user id is cached ("cached-user-id"). The defaults must not be
// null.
struct AnalyticsConfiguration {
    bool isEnabled { false };
    std::shared_ptr<Platform::UserDefaults> defaults;
};

// Set once by the application shell while it finishes launching (enabled,
// with the standard defaults), before anything resolves the `analytics`
// registration. Reading it unset stops the process with
// "AnalyticsConfiguration must be defined".
TolvanDI::SharedConfiguration<AnalyticsConfiguration>& analyticsConfiguration();

} // namespace TolvanAnalytics
