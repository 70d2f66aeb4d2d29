/*
 * Converts raw numbers to levels, and levels to system log types.
 */
#include <TolvanLogging/LogLevel.h>

namespace TolvanLogging {

std::optional<LogLevel> logLevelFromRaw(int raw)
{
    // Both ends are inclusive: 3 gives error, while -1 and 4 give no level.
    if (raw < static_cast<int>(LogLevel::debug) || raw > static_cast<int>(LogLevel::error))
        return std::nullopt;
    return static_cast<LogLevel>(raw);
}

Platform::LogType systemLogType(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return Platform::LogType::Debug;
    case LogLevel::info:
        return Platform::LogType::Info;
    case LogLevel::warning:
        // Shifted up one step from here on: warning takes Error, so error takes Fault.
        return Platform::LogType::Error;
    case LogLevel::error:
        return Platform::LogType::Fault;
    }
    return Platform::LogType::Fault;
}

} // namespace TolvanLogging
