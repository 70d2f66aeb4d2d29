/*
 * Feeds rows of timed presses to a ClickCounter and compares the count it returns for each press
 * with the row's list. A count goes up while presses follow closely with one button in nearly one
 * place, and goes back to 1 otherwise.
 */
#include <Platform/ClickCounter.h>

#include <gtest/gtest.h>

#include <vector>

namespace Platform {
namespace {

struct Press {
    Qt::MouseButton button;
    QPointF position;
    std::uint64_t timestamp;
};

struct Case {
    const char* name;
    std::vector<Press> presses;
    std::vector<int> expected;
};

constexpr int kInterval = 400;

// The interval limit is inclusive and runs from the press before: presses at 0, 350 and 700 count
// 1, 2, 3, though the third is 700 after the first, while a gap of 401 starts over.
const Case kCases[] = {
    { "triple_click", { { Qt::LeftButton, { 10, 10 }, 0 }, { Qt::LeftButton, { 10, 10 }, 200 }, { Qt::LeftButton, { 11, 10 }, 400 } },
        { 1, 2, 3 } },
    { "late_press_starts_over", { { Qt::LeftButton, { 10, 10 }, 0 }, { Qt::LeftButton, { 10, 10 }, 401 } }, { 1, 1 } },
    { "interval_is_measured_from_the_last_press",
        { { Qt::LeftButton, { 0, 0 }, 0 }, { Qt::LeftButton, { 0, 0 }, 350 }, { Qt::LeftButton, { 0, 0 }, 700 } }, { 1, 2, 3 } },
    { "other_button_starts_over", { { Qt::LeftButton, { 10, 10 }, 0 }, { Qt::RightButton, { 10, 10 }, 100 } }, { 1, 1 } },
    { "far_press_starts_over", { { Qt::LeftButton, { 10, 10 }, 0 }, { Qt::LeftButton, { 15, 10 }, 100 } }, { 1, 1 } },
    { "clock_going_back_starts_over", { { Qt::LeftButton, { 0, 0 }, 500 }, { Qt::LeftButton, { 0, 0 }, 100 } }, { 1, 1 } },
};

class ClickCounterTest : public testing::TestWithParam<Case> {};

TEST_P(ClickCounterTest, Counts)
{
    ClickCounter counter;
    std::vector<int> counts;
    for (const auto& press : GetParam().presses)
        counts.push_back(counter.registerPress(press.button, press.position, press.timestamp, kInterval));
    EXPECT_EQ(counts, GetParam().expected);
    // Reads counts.back(), so a row needs at least one press.
    EXPECT_EQ(counter.lastCount(), counts.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClickCounterTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Platform
