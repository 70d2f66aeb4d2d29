#include <TolvanApp/Shell/LaunchBookkeeping.h>

#include <TolvanAnalytics/Analytics.h>

#include <Platform/BuildInfo.h>
#include <Platform/Fatal.h>

#include <string>

namespace Tolvan {

namespace {

const SemanticVersion& whatsNewVersion()
{
    static const SemanticVersion version { .major = 4, .minor = 1, .patch = 0, .prerelease = {}, .build = {} };
    return version;
}

} // namespace

SemanticVersion runningVersion()
{
    const auto text = QString::fromUtf8(Platform::kShortVersion.data(), qsizetype(Platform::kShortVersion.size()));
    const auto version = SemanticVersion::parse(text);
    if (!version)
        Platform::fatalError("The build's version \"" + text.toStdString() + "\" is no semantic version");
    return *version;
}

void logLaunch(TolvanAnalytics::Analytics& analytics, const std::optional<SemanticVersion>& stored,
    const SemanticVersion& running)
{
    if (!stored)
        analytics.log(TolvanAnalytics::AnalyticsEvent::appInstalled());
    else if (*stored < running)
        analytics.log(TolvanAnalytics::AnalyticsEvent::appUpdated(stored->text().toStdString()));
    analytics.log(TolvanAnalytics::AnalyticsEvent::appLaunched());
}

bool isWhatsNewDue(const std::optional<SemanticVersion>& stored, const SemanticVersion& running)
{
    return stored && *stored < whatsNewVersion() && running >= whatsNewVersion();
}

} // namespace Tolvan
