/*
 * Runs the raw-value conversion over a table with the four levels and the nearest values outside
 * them, -1 and 4. Row names become test names, so they must be unique and hold only letters,
 * digits and underscores.
 */
#include <TolvanLogging/LogLevel.h>

#include <gtest/gtest.h>

#include <ostream>

namespace TolvanLogging {
namespace {

struct RawCase {
    const char* name;
    int raw;
    std::optional<LogLevel> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the row's
// bytes.
void PrintTo(const RawCase& row, std::ostream* out) { *out << row.name; }

const RawCase kRawCases[] = {
    { "negative", -1, std::nullopt },
    { "debug", 0, LogLevel::debug },
    { "info", 1, LogLevel::info },
    { "warning", 2, LogLevel::warning },
    { "error", 3, LogLevel::error },
    { "past_error", 4, std::nullopt },
};

class LogLevelFromRawTest : public testing::TestWithParam<RawCase> { };

TEST_P(LogLevelFromRawTest, GivesTheLevelOrNone) { EXPECT_EQ(logLevelFromRaw(GetParam().raw), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, LogLevelFromRawTest, testing::ValuesIn(kRawCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanLogging
