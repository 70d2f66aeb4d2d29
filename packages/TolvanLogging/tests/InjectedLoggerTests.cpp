/*
 * Checks how an injected logger is made, cached, shared and replaced, using the package's real
 * registrations and a sink that captures system log entries. The fixture sets the process-wide
 * level to info, which every logger made by the factory needs. The death test stays outside the
 * fixture, because it needs a process in which the level is still unset.
 */
#include <TolvanLogging/InjectedLogger.h>
#include <TolvanLogging/LoggerImpl.h>
#include <TolvanLogging/LoggingConfiguration.h>
#include <TolvanLogging/OSLogOutput.h>

#include <TolvanDI/DI.h>

#include <CapturingLogSink.h>

#include <gtest/gtest.h>

#include <mutex>

namespace TolvanLogging {
namespace {

using Platform::LogEntry;
using Platform::LogType;

const LoggerImpl& madeLogger(const InjectedLogger& injected)
{
    // A cast to a reference throws std::bad_cast for another logger type, so a wrong type fails
    // the test at once.
    return dynamic_cast<const LoggerImpl&>(injected.wrappedValue());
}

class InjectedLoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The configuration is set once per process, as the shell does.
        static std::once_flag configured;
        std::call_once(configured, [] { loggingConfiguration().set(LogLevel::info); });
    }
    void TearDown() override { TolvanDI::DI::withMocks([] { }); }
};

TEST_F(InjectedLoggerTest, MakesOneLoggerForItsSourceAtTheConfiguredLevel)
{
    InjectedLogger injected("PasteboardWatcher");

    const auto& logger = madeLogger(injected);
    EXPECT_EQ(logger.source(), "PasteboardWatcher");
    EXPECT_EQ(logger.level(), LogLevel::info);
    // The logger was already made above, so equal addresses show that later reads return the
    // cached one.
    EXPECT_EQ(&injected.wrappedValue(), injected.logger().get());
    EXPECT_EQ(injected.operator->(), injected.logger().get());
}

TEST_F(InjectedLoggerTest, LoggersOfAllTypesShareOneSystemLogOutput)
{
    Platform::CapturingLogSink sink;
    InjectedLogger first("Alpha");
    InjectedLogger second("Alpha");
    InjectedLogger other("Beta");

    first->info("a1");
    second->info("a2");
    // Below info, so it leaves no entry; the system logger for Beta is made by the warning that
    // follows.
    other->debug("dropped");
    other->warning("b");

    const auto output = madeLogger(first).outputs().at(0);
    EXPECT_NE(dynamic_cast<OSLogOutput*>(output.get()), nullptr);
    EXPECT_EQ(madeLogger(second).outputs().at(0), output);
    EXPECT_EQ(madeLogger(other).outputs().at(0), output);
    // Three loggers but two sources: the second Alpha reuses the first one's system logger.
    EXPECT_EQ(dynamic_cast<OSLogOutput&>(*output).systemLoggerCount(), 2u);
    EXPECT_EQ(sink.entries(), (std::vector<LogEntry> {
                                  { "Alpha", "Alpha", LogType::Info, "a1" },
                                  { "Alpha", "Alpha", LogType::Info, "a2" },
                                  { "Beta", "Beta", LogType::Error, "b" },
                              }));
}

TEST_F(InjectedLoggerTest, AssignedLoggerIsUsedWithoutMakingOne)
{
    auto assigned = std::make_shared<LoggerImpl>("Assigned", LogLevel::error, std::vector<std::shared_ptr<LogOutput>> {});
    InjectedLogger injected("Unused");
    injected.setLogger(assigned);

    // The same address shows that the assigned logger was found in place and the factory was not
    // asked.
    EXPECT_EQ(&injected.wrappedValue(), assigned.get());
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the name keeps this
// test ahead of the fixture's one-time setup.
TEST(InjectedLoggerDeathTest, UsedBeforeTheConfigurationIsSetStops)
{
    // Constructing it early is harmless; using it is not.
    InjectedLogger injected("Early");
    EXPECT_DEATH(injected->info("too soon"), "Fatal error: LogLevel must be defined\n");
}

} // namespace
} // namespace TolvanLogging
