#pragma once

#include <string_view>

namespace Platform {

// Fixed when the program is built; never read from the running installation,
// so queue labels and the system log name stay the same wherever it runs.
inline constexpr std::string_view kBundleIdentifier = "app.tolvan.Tolvan";
inline constexpr std::string_view kCloudContainerIdentifier = "iCloud.app.tolvan.Tolvan";
inline constexpr std::string_view kShortVersion = "0.1.0";
// The build number, raised with every release build.
inline constexpr std::string_view kBundleVersion = "1";
inline constexpr std::string_view kCopyright = "Copyright © 2026 the Tolvan developers";

} // namespace Platform
