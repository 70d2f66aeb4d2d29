/*
 * Filters an entry by level, then passes it to the outputs on the shared logging queue.
 */
#include <TolvanLogging/LoggerImpl.h>

#include <Platform/DispatchQueue.h>

#include "LoggingQueue.h"

namespace TolvanLogging {

LoggerImpl::LoggerImpl(std::string source, LogLevel level, std::vector<std::shared_ptr<LogOutput>> outputs)
    : m_source(std::move(source))
    , m_level(level)
    , m_outputs(std::move(outputs))
{
}

void LoggerImpl::log(LogLevel level, std::string_view message) const
{
    // Dropped entries cost no queue work.
    if (level < m_level)
        return;
    // Capturing by reference, and passing a mere view of the message, works because sync returns
    // only after the block has run.
    loggingQueue().sync([&] {
        for (const auto& output : m_outputs)
            output->write(level, m_source, message);
    });
}

} // namespace TolvanLogging
