#pragma once

#include <Platform/SystemLog.h>

#include <optional>

namespace TolvanLogging {

// Ordered by raw value: debug < info < warning < error.
enum class LogLevel : int {
    debug = 0,
    info = 1,
    warning = 2,
    error = 3,
};

// No level for a raw value outside 0 to 3.
std::optional<LogLevel> logLevelFromRaw(int raw);

// The system log type an entry of this level is written with.
Platform::LogType systemLogType(LogLevel level);

} // namespace TolvanLogging
