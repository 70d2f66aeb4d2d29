#pragma once

#include <TolvanLogging/LogLevel.h>

#include <string_view>

namespace TolvanLogging {

// Where a logger's entries go. Loggers call it only on the process-wide
// logging queue, one entry at a time.
class LogOutput {
public:
    virtual ~LogOutput() = default;

    virtual void write(LogLevel level, std::string_view source, std::string_view message) = 0;
};

} // namespace TolvanLogging
