#pragma once

#include <TolvanLogging/LogLevel.h>

#include <string_view>

namespace TolvanLogging {

// A leveled logger. Callable from any thread. The message is one text built
// by the caller and is written as it is, never read as a format.
class Logger {
public:
    virtual ~Logger() = default;

    virtual void log(LogLevel level, std::string_view message) const = 0;

    void debug(std::string_view message) const { log(LogLevel::debug, message); }
    void info(std::string_view message) const { log(LogLevel::info, message); }
    void warning(std::string_view message) const { log(LogLevel::warning, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }
};

} // namespace TolvanLogging
