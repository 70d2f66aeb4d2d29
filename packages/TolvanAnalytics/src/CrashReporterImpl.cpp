#include <TolvanAnalytics/CrashReporterImpl.h>

#include <TolvanLogging/InjectedLogger.h>

namespace TolvanAnalytics {

void CrashReporterImpl::recordNonFatal(std::string_view message)
{
    // A logger of its own per report: reports come from any thread, and an
    // InjectedLogger must not be shared before its first use. They are rare.
    const TolvanLogging::InjectedLogger logger { "CrashReporter" };
    logger->warning(message);
}

} // namespace TolvanAnalytics
