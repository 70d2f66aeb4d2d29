#include <Platform/DurationFormat.h>

#include <gtest/gtest.h>

namespace Platform {
namespace {

struct DurationCase {
    const char* name;
    std::int64_t amount;
    DurationUnit unit;
    const char* locale;
    const char* expected;
};

class DurationFormatTest : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationFormatTest, SpellsTheUnitInFull)
{
    EXPECT_EQ(formatDuration(GetParam().amount, GetParam().unit, GetParam().locale), GetParam().expected);
}

const DurationCase kCases[] = {
    { "one_day", 1, DurationUnit::Day, "en", "1 day" },
    { "plural_weeks", 2, DurationUnit::Week, "en_US", "2 weeks" },
    { "months", 12, DurationUnit::Month, "en", "12 months" },
    { "year", 1, DurationUnit::Year, "en", "1 year" },
    { "german_plural", 3, DurationUnit::Day, "de_DE", "3 Tage" },
};

INSTANTIATE_TEST_SUITE_P(Cases, DurationFormatTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Platform
