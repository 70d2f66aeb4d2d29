#include "AppDelegate.h"

#include <Platform/BuildInfo.h>
#include <TolvanLogging/LoggingConfiguration.h>

#include <string>

namespace Tolvan {

AppDelegate::AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    configureServices();
    startApplication();
}

void AppDelegate::configureServices()
{
    TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::info);
    // Dropped under the minimum level; it shows only where the level is lowered.
    m_logger->debug("Logging initialized");
}

void AppDelegate::startApplication()
{
    m_logger->info("Tolvan " + std::string(Platform::kShortVersion) + " started");
}

} // namespace Tolvan
