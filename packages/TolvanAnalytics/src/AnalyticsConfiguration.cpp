/*
 * Keeps the process's one analytics start-up value in a function-local static, made on the first
 * call.
 */
#include <TolvanAnalytics/AnalyticsConfiguration.h>

namespace TolvanAnalytics {

TolvanDI::SharedConfiguration<AnalyticsConfiguration>& analyticsConfiguration()
{
    static TolvanDI::SharedConfiguration<AnalyticsConfiguration> configuration;
    return configuration;
}

} // namespace TolvanAnalytics
