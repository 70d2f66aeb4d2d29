#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanLogging/LogLevel.h>
#include <TolvanLogging/LoggingConfiguration.h>

#include <Platform/HeapReturn.h>
#include <Platform/UserDefaultsImpl.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

// Benchmarks that touch the main queue need a Qt application object, and
// those that lay out widgets a widget application (offscreen unless told
// otherwise); those that open a store need the start-up values the shell
// sets: errors only in the log, analytics off, freed memory returned.
int main(int argc, char** argv)
{
    Platform::returnFreedMemoryPromptly();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::error);
    TolvanAnalytics::analyticsConfiguration().set({ false, std::make_shared<Platform::UserDefaultsImpl>() });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
