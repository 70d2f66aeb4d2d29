/*
 * Reads the analytics settings and assembles the provider list from them. The token and the bundle
 * path decide which clients exist, and only then is the log file opened, so that one file object
 * can be shared by both clients. A bad setting is logged and treated as missing; it does not stop
 * the providers from being made.
 */
#include <TolvanAnalytics/AnalyticsProviders.h>

#include <TolvanAnalytics/ProjectAnalyticsProvider.h>
#include <TolvanAnalytics/SuiteAnalyticsProvider.h>

#include <TolvanLogging/InjectedLogger.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "AnalyticsLogFile.h"
#include "ProjectAnalyticsClientImpl.h"
#include "SuiteAnalyticsClientImpl.h"

namespace TolvanAnalytics {

namespace {

constexpr std::size_t kProjectTokenLength = 32;
constexpr std::string_view kApplicationExtensionSuffix = ".appex";

// The setting's text; empty when unset, and when it holds something else,
// which is reported.
std::string textSetting(const Platform::UserDefaults& defaults, const char* key, const TolvanLogging::InjectedLogger& logger)
{
    const auto value = defaults.value(key);
    if (!value)
        return {};
    if (const auto* text = value->asString())
        return text->toStdString();
    logger->error(std::string("The setting \"") + key + "\" is not text; it is ignored");
    return {};
}

// Both the length and the alphabet must match: 31 digits fail, and so does a capital "A".
bool isProjectToken(std::string_view text)
{
    return text.size() == kProjectTokenLength
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Gives null both for an unset path and for a file that cannot be opened; only the second is
// logged.
std::shared_ptr<AnalyticsLogFile> openLogFile(const std::string& path, const TolvanLogging::InjectedLogger& logger)
{
    if (path.empty())
        return nullptr;
    // The system call reads the path as a C string, which ends at the first NUL: "/tmp/a", NUL,
    // "b" would open "/tmp/a".
    if (path.find('\0') != std::string::npos) {
        logger->error("The analytics log file path holds a NUL character; nothing is logged");
        return nullptr;
    }
    auto file = AnalyticsLogFile::open(path);
    if (!file) {
        logger->error(file.error().message + "; nothing is logged");
        return nullptr;
    }
    return std::move(file).value();
}

} // namespace

std::vector<std::shared_ptr<AnalyticsProvider>> makeAnalyticsProviders(
    Platform::UserDefaults& standardDefaults, const std::filesystem::path& mainBundlePath)
{
    const TolvanLogging::InjectedLogger logger { "AnalyticsProviders" };

    const std::string token = textSetting(standardDefaults, kAnalyticsProjectTokenKey, logger);
    const bool hasProjectToken = isProjectToken(token);
    // An empty token is the ordinary way to leave the project client off, so it is not reported.
    if (!token.empty() && !hasProjectToken)
        logger->error("The analytics project token is not 32 lower-case hexadecimal digits; the project client is off");
    // A plain test on the end of the path text: "/opt/Share.appex" matches, "/opt/Share" does not.
    const bool isApplicationExtension = mainBundlePath.native().ends_with(kApplicationExtensionSuffix);

    // Opened only when a client will write to it, so an idle setting makes no file.
    std::shared_ptr<AnalyticsLogFile> logFile;
    // Skipped in one case only, an extension without a valid token, where neither client is made.
    if (hasProjectToken || !isApplicationExtension)
        logFile = openLogFile(textSetting(standardDefaults, kAnalyticsLogFileKey, logger), logger);

    std::vector<std::shared_ptr<AnalyticsProvider>> providers;
    std::unique_ptr<ProjectAnalyticsClient> reporter;
    if (hasProjectToken)
        reporter = std::make_unique<ProjectAnalyticsClientImpl>(logFile);
    // Added even when the reporter is null; such a provider ignores its calls, and the project
    // provider stays first in the list.
    providers.push_back(std::make_shared<ProjectAnalyticsProvider>(std::move(reporter)));
    if (isApplicationExtension)
        return providers;
    // Receives the same log file object as the project client, or null when no file was opened.
    providers.push_back(std::make_shared<SuiteAnalyticsProvider>(standardDefaults, std::make_unique<SuiteAnalyticsClientImpl>(logFile)));
    return providers;
}

std::vector<std::shared_ptr<AnalyticsProvider>> makeAnalyticsProviders()
{
    // The running executable stands in for the main bundle; unreadable, it
    // is taken as the application itself.
    std::error_code error;
    // The error_code overload reports a failed read through its argument where the other one would
    // throw.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The empty path used after a failure lacks the extension suffix, so both providers are made.
    return makeAnalyticsProviders(*Platform::UserDefaults::standard(), error ? std::filesystem::path() : executable);
}

} // namespace TolvanAnalytics
