#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanLogging/LogLevel.h>
#include <TolvanLogging/LoggingConfiguration.h>

#include <Platform/UserDefaultsImpl.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

// Benchmarks that touch the main queue need a Qt application object; those
// that open a store need the start-up values the shell sets: errors only in
// the log, analytics off.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::error);
    TolvanAnalytics::analyticsConfiguration().set({ false, std::make_shared<Platform::UserDefaultsImpl>() });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
