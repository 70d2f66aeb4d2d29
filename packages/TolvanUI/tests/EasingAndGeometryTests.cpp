/*
 * Pins down cubicEaseInOut, interpolated and the geometry helpers with hand-computed values. The
 * easing and size-order checks run from tables, whose name column becomes the test name; the
 * others are plain tests. The tests share no changing state, so they can run in any order. Sizes
 * are ordered by area alone, so two different shapes can tie.
 */
#include <TolvanUI/Easing.h>
#include <TolvanUI/Geometry.h>
#include <TolvanUI/Interpolatable.h>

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

// Below one half the values follow 4t³: 0.25 gives 4 × 0.015625 = 0.0625. From one half on they
// follow 1 − (2 − 2t)³ / 2: 0.75 gives 1 − 0.125 / 2 = 0.9375. Input is not clamped, so 1.5 gives
// 1 + 1 / 2 = 1.5.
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
    // A comparison with NaN is false, and the NaN then carries through the arithmetic.
    EXPECT_TRUE(std::isnan(cubicEaseInOut(std::numeric_limits<double>::quiet_NaN())));
}

TEST(InterpolatableTest, KitTypesConform)
{
    static_assert(Interpolatable<double>);
    static_assert(Interpolatable<QPointF>);
    static_assert(Interpolatable<QSizeF>);
    static_assert(Interpolatable<QRectF>);
    static_assert(Interpolatable<QColor>);
    static_assert(!Interpolatable<QString>);
    // The width goes a quarter of the way from −10 to 10: −10 + 20 × 0.25 = −5.
    EXPECT_EQ(interpolated(QRectF(0, 0, -10, 10), QRectF(0, 0, 10, 10), 0.25), QRectF(0, 0, -5, 10))
        << "a negative width interpolates as stored";
    EXPECT_EQ(interpolated(QPointF(0, 0), QPointF(10, 10), 2.0), QPointF(20, 20));
}

TEST(GeometryTest, PointsAndRectangles)
{
    EXPECT_DOUBLE_EQ(distance(QPointF(1, 1), QPointF(4, 5)), 5.0);
    EXPECT_EQ(offsetRect(QRectF(1, 2, 3, 4), QPointF(10, -2)), QRectF(11, 0, 3, 4));
    EXPECT_EQ(insetRect(QRectF(0, 0, 10, 20), 2, 3), QRectF(2, 3, 6, 14));
    EXPECT_EQ(insetRect(QRectF(10, 20, -10, -20), 2, 3), QRectF(2, 3, 6, 14)) << "normalised first";
    EXPECT_EQ(insetRect(QRectF(0, 0, 10, 10), -1, -1), QRectF(-1, -1, 12, 12));
    // Twice 6 is more than the width of 10; the result is a null rectangle, not one with a
    // negative width.
    EXPECT_TRUE(insetRect(QRectF(0, 0, 10, 10), 6, 0).isNull()) << "nothing is left";
    EXPECT_EQ(squareSize(3), QSizeF(3, 3));
    EXPECT_EQ(horizontalVector(4), QPointF(4, 0));
    EXPECT_EQ(verticalVector(-4), QPointF(0, -4));
    EXPECT_DOUBLE_EQ(area(QSizeF(3, 4)), 12.0);
}

struct OrderCase {
    const char* name;
    QSizeF a;
    QSizeF b;
    bool smaller;
    bool atMost;
    bool larger;
    bool atLeast;
};

// In the third row 2 × 8 and 4 × 4 are both 16, so neither size is smaller and both at-most and
// at-least hold.
const OrderCase kOrderCases[] = {
    { "smaller_area", QSizeF(1, 1), QSizeF(2, 2), true, true, false, false },
    { "larger_area", QSizeF(3, 3), QSizeF(2, 2), false, false, true, true },
    { "equal_area_other_shape", QSizeF(2, 8), QSizeF(4, 4), false, true, false, true },
    { "identical", QSizeF(5, 5), QSizeF(5, 5), false, true, false, true },
};

class SizeOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(SizeOrderTest, ByArea)
{
    const auto& row = GetParam();
    EXPECT_EQ(isSmaller(row.a, row.b), row.smaller);
    EXPECT_EQ(isAtMost(row.a, row.b), row.atMost);
    EXPECT_EQ(isLarger(row.a, row.b), row.larger);
    EXPECT_EQ(isAtLeast(row.a, row.b), row.atLeast);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeOrderTest, testing::ValuesIn(kOrderCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
