#pragma once

#include <TolvanLogging/LogOutput.h>

#include <Platform/SystemLog.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace TolvanLogging {

// Writes each entry to the system log through one system logger per source,
// whose subsystem and category are both the source; the entry holds the
// message alone. The map of loggers is used only on the logging queue, which
// is where loggers call `write`.
class OSLogOutput final : public LogOutput {
public:
    OSLogOutput() = default;
    OSLogOutput(const OSLogOutput&) = delete;
    OSLogOutput& operator=(const OSLogOutput&) = delete;

    // How many system loggers have been made so far (one per source).
    std::size_t systemLoggerCount() const;

    // LogOutput
    void write(LogLevel level, std::string_view source, std::string_view message) override;

private:
    std::unordered_map<std::string, std::unique_ptr<Platform::SystemLogger>> m_loggersMap;
};

} // namespace TolvanLogging
