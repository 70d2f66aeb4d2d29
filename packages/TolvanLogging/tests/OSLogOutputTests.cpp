/*
 * Checks what reaches the system log: the type for each level, the bare message, and the source as
 * both subsystem and category. Entries go through a LoggerImpl, which puts the writes on the
 * logging queue, where the output's map must be used. The loggers' minimum is debug, so no level
 * is filtered out on the way.
 */
#include <TolvanLogging/LoggerImpl.h>
#include <TolvanLogging/OSLogOutput.h>

#include <CapturingLogSink.h>

#include <gtest/gtest.h>

#include <ostream>

namespace TolvanLogging {
namespace {

using Platform::LogEntry;
using Platform::LogType;

struct TypeCase {
    const char* name;
    LogLevel level;
    LogType type;
};

void PrintTo(const TypeCase& row, std::ostream* out) { *out << row.name; }

// The names differ from the level names after info: a warning is expected as Error and an error as
// Fault.
const TypeCase kTypeCases[] = {
    { "debug_is_debug", LogLevel::debug, LogType::Debug },
    { "info_is_info", LogLevel::info, LogType::Info },
    { "warning_is_error", LogLevel::warning, LogType::Error },
    { "error_is_fault", LogLevel::error, LogType::Fault },
};

class OSLogOutputTypeTest : public testing::TestWithParam<TypeCase> { };

TEST_P(OSLogOutputTypeTest, WritesTheMessageAloneWithTheLevelsType)
{
    Platform::CapturingLogSink sink;
    LoggerImpl logger("Router", LogLevel::debug, { std::make_shared<OSLogOutput>() });

    logger.log(GetParam().level, "shown");
    EXPECT_EQ(sink.entries(), (std::vector<LogEntry> { { "Router", "Router", GetParam().type, "shown" } }));
}

INSTANTIATE_TEST_SUITE_P(Levels, OSLogOutputTypeTest, testing::ValuesIn(kTypeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(OSLogOutputTest, MakesOneSystemLoggerPerSource)
{
    Platform::CapturingLogSink sink;
    // A new output starts with an empty map, so the count below comes from this test's sources
    // alone.
    auto output = std::make_shared<OSLogOutput>();
    LoggerImpl first("Alpha", LogLevel::debug, { output });
    LoggerImpl again("Alpha", LogLevel::debug, { output });
    LoggerImpl other("Beta", LogLevel::debug, { output });

    first.info("1");
    again.info("2");
    other.info("3");

    // The second Alpha logger finds the entry made by the first, so three loggers leave two system
    // loggers.
    EXPECT_EQ(output->systemLoggerCount(), 2u);
    EXPECT_EQ(sink.entries(), (std::vector<LogEntry> {
                                  { "Alpha", "Alpha", LogType::Info, "1" },
                                  { "Alpha", "Alpha", LogType::Info, "2" },
                                  { "Beta", "Beta", LogType::Info, "3" },
                              }));
}

} // namespace
} // namespace TolvanLogging
