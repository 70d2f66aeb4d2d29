#pragma once

#include <TolvanApp/SemanticVersion.h>

#include <optional>

namespace TolvanAnalytics {
class Analytics;
}

namespace Tolvan {

// The version the running program reports (Platform::kShortVersion); a
// version that does not parse is a broken build and stops the process.
SemanticVersion runningVersion();

// The launch's analytics: "app_installed" when no version was stored,
// "app_updated" with the stored version's text when it is lower than the
// running one, nothing more when it is the same or higher; then
// "app_launched" in every case.
void logLaunch(TolvanAnalytics::Analytics& analytics, const std::optional<SemanticVersion>& stored,
    const SemanticVersion& running);

// Whether the what's-new window is due at this launch: a stored version
// below 4.1.0 and a running one at 4.1.0 or later. The running version takes
// part because this program's own versions start at 0.x: without it every
// launch of a 0.x build would open the window.
bool isWhatsNewDue(const std::optional<SemanticVersion>& stored, const SemanticVersion& running);

} // namespace Tolvan
