/*
 * Checks how a number of days maps to a slider position and back, and how it reads as text. The
 * two tables run in opposite directions over one scale: days between 1 and 2, weeks up to 3,
 * months up to 4, a year at 4 and unlimited, written as 0 days, at 5. Only the last test needs a
 * store, because it checks the link to a saved history.
 */
#include <TolvanCore/PasteboardHistoryCapacity.h>

#include "RepositoryTestStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TolvanCore {
namespace {

// Descriptions are checked in English.
class EnglishEnvironment {
public:
    EnglishEnvironment()
        : m_saved(qgetenv("LC_ALL"))
    {
        // The old value is read in the initialiser list, before this line overwrites it.
        qputenv("LC_ALL", "en_US.UTF-8");
    }
    ~EnglishEnvironment() { qputenv("LC_ALL", m_saved); }

private:
    QByteArray m_saved;
};

struct SliderCase {
    const char* name;
    double position;
    // No value means the position is refused; 0 means unlimited.
    std::optional<qint64> days;
};

class DaysForSliderValueTest : public testing::TestWithParam<SliderCase> {};

TEST_P(DaysForSliderValueTest, MapsAPositionToTheDaysTheSliderCanSet)
{
    EXPECT_EQ(PasteboardHistoryCapacity::daysForSliderValue(GetParam().position), GetParam().days);
}

// Within a segment the position is scaled to whole units: 1.99 gives 1 + 0.99 * 6 = 6.94, rounded
// to 7 days, and 3.95 gives 1 + 0.95 * 11 = 11.45, so 11 months or 330 days. Four weeks become 30
// days and twelve months 365.
const SliderCase kSliderCases[] = {
    { "one_day", 1.0, 1 },
    { "just_below_weeks_is_seven_days", 1.99, 7 },
    { "two_weeks", 2.34, 14 },
    { "four_weeks_become_thirty_days", 2.9, 30 },
    { "eleven_months", 3.95, 330 },
    { "twelve_months_become_a_year", 3.98, 365 },
    { "year", 4.0, 365 },
    { "rounded_down_to_a_year", 4.49, 365 },
    { "rounded_up_to_unlimited", 4.5, 0 },
    { "unlimited", 5.0, 0 },
    { "below_one", 0.5, std::nullopt },
    { "past_the_last_stop", 5.6, std::nullopt },
    { "not_a_number", std::numeric_limits<double>::quiet_NaN(), std::nullopt },
};

INSTANTIATE_TEST_SUITE_P(Cases, DaysForSliderValueTest, testing::ValuesIn(kSliderCases),
    [](const auto& row) { return std::string(row.param.name); });

struct DurationCase {
    const char* name;
    qint64 days;
    double position;
    const char* description;
};

class DurationTest : public testing::TestWithParam<DurationCase> {
private:
    // Held as a member so that the locale is set before the test body runs and put back after it.
    EnglishEnvironment m_english;
};

TEST_P(DurationTest, PositionAndDescription)
{
    PasteboardHistoryCapacity capacity(nullptr);
    capacity.setDuration(GetParam().days);
    EXPECT_NEAR(capacity.sliderValue(), GetParam().position, 1e-9);
    EXPECT_EQ(capacity.localizedDescription().toStdString(), GetParam().description);
    EXPECT_EQ(capacity.isUnlimited(), GetParam().days == 0);
}

// The position keeps the fraction while the text drops it: 20 days are 2.857 weeks, placed at 2 +
// 1.857 / 3 = 2.619 but read as 2 weeks.
const DurationCase kDurations[] = {
    { "unlimited", 0, 5, "Unlimited" },
    { "one_day", 1, 1, "1 day" },
    { "three_days", 3, 1 + 2.0 / 6, "3 days" },
    { "a_week", 7, 2, "1 week" },
    { "twenty_days_are_two_weeks", 20, 2 + (20.0 / 7 - 1) / 3, "2 weeks" },
    { "twenty_eight_sits_with_thirty", 28, 3, "4 weeks" },
    { "twenty_nine_days_are_four_weeks", 29, 2 + (29.0 / 7 - 1) / 3, "4 weeks" },
    { "thirty_days", 30, 3, "1 month" },
    { "half_a_year", 209, 3 + (209.0 / 30 - 1) / 11, "6 months" },
    { "almost_a_year_is_twelve_months", 364, 3 + (364.0 / 30 - 1) / 11, "12 months" },
    { "a_year", 365, 4, "1 year" },
    // Only an old or synchronised store holds these; they still read.
    { "past_a_year", 400, 0, "400 days" },
};

INSTANTIATE_TEST_SUITE_P(Cases, DurationTest, testing::ValuesIn(kDurations),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteboardHistoryCapacityLabelsTest, FiveStopLabels)
{
    EnglishEnvironment english;
    EXPECT_EQ(PasteboardHistoryCapacity::stopLabels(), QStringList({ "Day", "Week", "Month", "Year", "Forever" }));
}

class PasteboardHistoryCapacityTest : public RepositoryTesting::RepositoryTest {};

TEST_F(PasteboardHistoryCapacityTest, ReadsTheHistoryOnceAndNeverWritesIt)
{
    withStore([&] {
        setPasteboardHistoryCapacity(history(), 14);
        PasteboardHistoryCapacity capacity;
        // Read before the history changes to 90, so the second 14 shows a kept value.
        EXPECT_EQ(capacity.duration(), 14);
        setPasteboardHistoryCapacity(history(), 90);
        EXPECT_EQ(capacity.duration(), 14);
        capacity.setDuration(1);
        EXPECT_EQ(history().capacity(), 90);
    });
}

} // namespace
} // namespace TolvanCore
