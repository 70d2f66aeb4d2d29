/*
 * Checks the point, rectangle and size helpers with small whole numbers, and the four size
 * comparisons with a table that gives all four answers per pair.
 */
#include <TolvanUI/Geometry.h>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

TEST(GeometryTest, PointsAndRectangles)
{
    // A 3-4-5 triangle: 3 across and 4 down.
    EXPECT_DOUBLE_EQ(distance(QPointF(1, 1), QPointF(4, 5)), 5.0);
    EXPECT_EQ(offsetRect(QRectF(1, 2, 3, 4), QPointF(10, -2)), QRectF(11, 0, 3, 4));
    EXPECT_EQ(insetRect(QRectF(0, 0, 10, 20), 2, 3), QRectF(2, 3, 6, 14));
    // Normalised, this rectangle is (0, 0, 10, 20), the same as in the line above, so the result
    // is too.
    EXPECT_EQ(insetRect(QRectF(10, 20, -10, -20), 2, 3), QRectF(2, 3, 6, 14)) << "normalised first";
    // A negative inset grows the rectangle: 10 + 2 × 1 = 12.
    EXPECT_EQ(insetRect(QRectF(0, 0, 10, 10), -1, -1), QRectF(-1, -1, 12, 12));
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

// Only area counts: 2 × 8 = 4 × 4 = 16, so the third pair answers like the identical one.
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
