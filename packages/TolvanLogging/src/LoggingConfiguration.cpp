/*
 * Holds the process's one logging configuration in a function-local static, built on first call.
 */
#include <TolvanLogging/LoggingConfiguration.h>

namespace TolvanLogging {

TolvanDI::SharedConfiguration<LogLevel>& loggingConfiguration()
{
    static TolvanDI::SharedConfiguration<LogLevel> configuration;
    return configuration;
}

} // namespace TolvanLogging
