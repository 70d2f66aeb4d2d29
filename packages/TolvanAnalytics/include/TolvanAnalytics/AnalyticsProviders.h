#pragma once

#include <TolvanAnalytics/AnalyticsProvider.h>

#include <Platform/UserDefaults.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace TolvanAnalytics {

// Settings read from the standard defaults when the providers are made.
//
// The absolute path of the analytics log: every call the two clients get is
// appended to it as one JSON line (file mode 0600). Unset or empty: nothing
// is written. Nothing ever leaves the machine.
inline constexpr const char* kAnalyticsLogFileKey = "analytics-log-file";
// The product-analytics project token, 32 lower-case hexadecimal digits.
// Unset or empty: the project provider does nothing. Anything else that is
// not a token is reported in the log (never the text itself) and taken as
// empty.
inline constexpr const char* kAnalyticsProjectTokenKey = "analytics-project-token";

// The providers of an enabled facade, in calling order: the project
// provider, then — unless the program runs as an application extension — the
// suite provider. Reads the settings above from the standard defaults and
// registers "NSApplicationCrashOnExceptions" there when it makes the suite
// provider.
std::vector<std::shared_ptr<AnalyticsProvider>> makeAnalyticsProviders();

// The same over the given defaults and main bundle path (the running
// executable). A path ending in ".appex" is an application extension.
std::vector<std::shared_ptr<AnalyticsProvider>> makeAnalyticsProviders(
    Platform::UserDefaults& standardDefaults, const std::filesystem::path& mainBundlePath);

} // namespace TolvanAnalytics
