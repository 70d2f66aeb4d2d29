/*
 * Checks cubicEaseInOut against a table of points on both halves of the curve and outside 0 to 1,
 * plus a NaN input.
 */
#include <TolvanUI/Easing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TolvanUI;

namespace {

struct EasingCase {
    const char* name;
    double t;
    double expected;
};

// The lower half is 4t³, so −0.5 gives 4 × −0.125 = −0.5; the upper half mirrors it, so 1.5 gives
// 1.5.
const EasingCase kEasingCases[] = {
    { "start", 0.0, 0.0 },
    { "quarter_cubic", 0.25, 0.0625 },
    { "just_below_half", 0.49, 4 * 0.49 * 0.49 * 0.49 },
    { "half_takes_second_branch", 0.5, 0.5 },
    { "three_quarters", 0.75, 0.9375 },
    { "end", 1.0, 1.0 },
    { "beyond_end_extrapolates", 1.5, 1.5 },
    { "before_start_extrapolates", -0.5, -0.5 },
};

class EasingTest : public testing::TestWithParam<EasingCase> {};

TEST_P(EasingTest, CubicEaseInOut)
{
    EXPECT_DOUBLE_EQ(cubicEaseInOut(GetParam().t), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Points, EasingTest, testing::ValuesIn(kEasingCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EasingNotANumberTest, TakesTheSecondBranch)
{
    EXPECT_TRUE(std::isnan(cubicEaseInOut(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
