#pragma once

#include <TolvanLogging/Logger.h>

#include <memory>
#include <string>

namespace TolvanLogging {

// How a type gets its logger: it passes its own type name as the source, so
// the sources in the system log are type names.
//
//     class PasteboardWatcher {
//         ...
//         TolvanLogging::InjectedLogger m_logger { "PasteboardWatcher" };
//     };
//     m_logger->info("Started watching");
//
// Constructing one costs nothing; the logger is made on first use through the
// `loggerFactory` registration, so first use must come after the shell has
// set `loggingConfiguration()`. Takes no lock: the thread that first uses it
// makes its logger, and its holder must not share it between threads before
// that. Use from const member functions is allowed (the logger is a cache).
class InjectedLogger {
public:
    explicit InjectedLogger(std::string source);

    const std::string& source() const { return m_source; }

    const std::shared_ptr<Logger>& logger() const;
    // Replaces the logger; the registration is not asked.
    void setLogger(std::shared_ptr<Logger> logger);

    Logger& wrappedValue() const { return *logger(); }
    Logger* operator->() const { return logger().get(); }

private:
    std::string m_source;
    mutable std::shared_ptr<Logger> m_logger;
};

} // namespace TolvanLogging
