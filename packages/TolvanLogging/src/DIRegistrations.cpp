/*
 * Hands out a factory whose closure does the work when called: it reads the level, gets the shared
 * output and builds the logger.
 */
#include <TolvanLogging/DIRegistrations.h>

#include <TolvanLogging/LoggerImpl.h>
#include <TolvanLogging/LoggingConfiguration.h>
#include <TolvanLogging/OSLogOutput.h>

#include <vector>

namespace TolvanLogging {

LoggerFactory loggerFactory(const TolvanDI::DI&)
{
    return { [](std::string source) -> std::shared_ptr<Logger> {
        // Read per product, not per factory, so a factory can be obtained before the level is set.
        const LogLevel level = loggingConfiguration().value();
        std::shared_ptr<LogOutput> output = TolvanDI::DI::singleton([] { return std::make_shared<OSLogOutput>(); });
        return std::make_shared<LoggerImpl>(std::move(source), level, std::vector { std::move(output) });
    } };
}

} // namespace TolvanLogging
