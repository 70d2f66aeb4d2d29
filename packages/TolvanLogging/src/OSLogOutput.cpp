#include <TolvanLogging/OSLogOutput.h>

#include <Platform/DispatchQueue.h>

#include "LoggingQueue.h"

namespace TolvanLogging {

std::size_t OSLogOutput::systemLoggerCount() const
{
    return loggingQueue().syncResult([this] { return m_loggersMap.size(); });
}

void OSLogOutput::write(LogLevel level, std::string_view source, std::string_view message)
{
    const std::string key(source);
    auto found = m_loggersMap.find(key);
    if (found == m_loggersMap.end())
        found = m_loggersMap.emplace(key, std::make_unique<Platform::SystemLogger>(key, key)).first;
    const auto type = systemLogType(level);
    // The message is handed over as data, so "%" in it is written verbatim.
    if (found->second->isEnabled(type))
        found->second->write(type, message);
}

} // namespace TolvanLogging
