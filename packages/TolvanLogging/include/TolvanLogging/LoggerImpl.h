#pragma once

#include <TolvanLogging/LogOutput.h>
#include <TolvanLogging/Logger.h>

#include <memory>
#include <string>
#include <vector>

namespace TolvanLogging {

// Drops entries below its minimum level at once, on the calling thread; writes
// the others to each output in turn on the one logging queue of the process
// ("<bundle id>.logger", utility priority), and returns only when every output
// has written. Entries of all loggers therefore keep the order in which they
// reached the queue. Logging from inside an output (on the queue itself) runs
// inline. Immutable after construction; shares its outputs.
class LoggerImpl final : public Logger {
public:
    LoggerImpl(std::string source, LogLevel level, std::vector<std::shared_ptr<LogOutput>> outputs);

    const std::string& source() const { return m_source; }
    LogLevel level() const { return m_level; }
    const std::vector<std::shared_ptr<LogOutput>>& outputs() const { return m_outputs; }

    // Logger
    void log(LogLevel level, std::string_view message) const override;

private:
    std::string m_source;
    LogLevel m_level;
    std::vector<std::shared_ptr<LogOutput>> m_outputs;
};

} // namespace TolvanLogging
