#include <Platform/TimingFunction.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Platform::TimingFunction;

namespace {

// Reference values from an independent bisection of each curve to 1e-15.
struct CurveCase {
    const char* name;
    TimingFunction curve;
    double x;
    double y;
};

const CurveCase kCurveCases[] = {
    { "linear_quarter", TimingFunction::linear(), 0.25, 0.25 },
    { "linear_ninety", TimingFunction::linear(), 0.9, 0.9 },
    { "ease_in_tenth", TimingFunction::easeIn(), 0.1, 0.01702661 },
    { "ease_in_half", TimingFunction::easeIn(), 0.5, 0.315356813 },
    { "ease_in_three_quarters", TimingFunction::easeIn(), 0.75, 0.621861869 },
    { "ease_out_tenth", TimingFunction::easeOut(), 0.1, 0.160572154 },
    { "ease_out_half", TimingFunction::easeOut(), 0.5, 0.684643187 },
    { "ease_out_ninety", TimingFunction::easeOut(), 0.9, 0.98297339 },
    { "ease_in_out_quarter", TimingFunction::easeInEaseOut(), 0.25, 0.129161931 },
    { "ease_in_out_half_is_half", TimingFunction::easeInEaseOut(), 0.5, 0.5 },
    { "ease_in_out_ninety", TimingFunction::easeInEaseOut(), 0.9, 0.980277546 },
    { "default_quarter", TimingFunction::defaultTiming(), 0.25, 0.408510591 },
    { "default_half", TimingFunction::defaultTiming(), 0.5, 0.802403388 },
    { "default_ninety", TimingFunction::defaultTiming(), 0.9, 0.994316477 },
    // A flat start (both control points at x = 0) is where Newton's method
    // stalls and bisection takes over.
    { "vertical_tangents", TimingFunction(0.0, 1.0, 0.0, 1.0), 0.5, 0.991220003 },
    { "ends_are_exact_at_zero", TimingFunction::easeOut(), 0.0, 0.0 },
    { "ends_are_exact_at_one", TimingFunction::easeIn(), 1.0, 1.0 },
    { "before_start_is_start", TimingFunction::easeOut(), -0.5, 0.0 },
    { "after_end_is_end", TimingFunction::easeOut(), 1.5, 1.0 },
    { "not_a_number_is_start", TimingFunction::easeOut(), std::numeric_limits<double>::quiet_NaN(), 0.0 },
};

class TimingFunctionTest : public testing::TestWithParam<CurveCase> {};

TEST_P(TimingFunctionTest, ValueAtKnownPoint)
{
    const auto& row = GetParam();
    EXPECT_NEAR(row.curve.valueAt(row.x), row.y, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Curves, TimingFunctionTest, testing::ValuesIn(kCurveCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TimingFunctionShapeTest, NamedCurvesHaveThePlatformControlPoints)
{
    EXPECT_EQ(TimingFunction::easeOut(), TimingFunction(0.0, 0.0, 0.58, 1.0));
    EXPECT_EQ(TimingFunction::easeIn(), TimingFunction(0.42, 0.0, 1.0, 1.0));
    EXPECT_EQ(TimingFunction::easeInEaseOut(), TimingFunction(0.42, 0.0, 0.58, 1.0));
    EXPECT_EQ(TimingFunction::defaultTiming(), TimingFunction(0.25, 0.1, 0.25, 1.0));
}

TEST(TimingFunctionShapeTest, ControlXOutsideUnitIsClampedSoTheCurveStaysAFunction)
{
    const TimingFunction curve(-1.0, 0.0, 2.0, 1.0);
    EXPECT_EQ(curve, TimingFunction(0.0, 0.0, 1.0, 1.0));
    double previous = 0.0;
    for (int step = 1; step <= 100; ++step) {
        const double value = curve.valueAt(step / 100.0);
        EXPECT_GE(value, previous);
        previous = value;
    }
}

TEST(TimingFunctionShapeTest, OvershootingYIsKept)
{
    const TimingFunction springy(0.3, 1.6, 0.6, 1.0);
    double largest = 0.0;
    for (int step = 1; step < 100; ++step)
        largest = std::max(largest, springy.valueAt(step / 100.0));
    EXPECT_GT(largest, 1.0);
}

} // namespace
