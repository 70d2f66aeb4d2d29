#include <TolvanLogging/InjectedLogger.h>

#include <TolvanLogging/DIRegistrations.h>

#include <TolvanDI/Injected.h>

namespace TolvanLogging {

namespace {

// The package's one holder of the factory, shared by every InjectedLogger. It
// is resolved while the static is initialised, so threads that make their
// first loggers at once only ever read it.
const LoggerFactory& sharedLoggerFactory()
{
    static TolvanDI::Injected<LoggerFactory> holder = [] {
        TolvanDI::Injected<LoggerFactory> injected { loggerFactory };
        injected.wrappedValue();
        return injected;
    }();
    return holder.wrappedValue();
}

} // namespace

InjectedLogger::InjectedLogger(std::string source)
    : m_source(std::move(source))
{
}

const std::shared_ptr<Logger>& InjectedLogger::logger() const
{
    if (!m_logger)
        m_logger = sharedLoggerFactory().instantiate(m_source);
    return m_logger;
}

void InjectedLogger::setLogger(std::shared_ptr<Logger> logger) { m_logger = std::move(logger); }

} // namespace TolvanLogging
