/*
 * Checks at compile time which types are Interpolatable, and at run time that values are mixed
 * without clamping or normalising.
 */
#include <TolvanUI/Interpolatable.h>

#include <QString>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

TEST(InterpolatableTest, KitTypesConform)
{
    static_assert(Interpolatable<double>);
    static_assert(Interpolatable<QPointF>);
    static_assert(Interpolatable<QSizeF>);
    static_assert(Interpolatable<QRectF>);
    static_assert(Interpolatable<QColor>);
    static_assert(!Interpolatable<QString>);
    EXPECT_EQ(interpolated(QRectF(0, 0, -10, 10), QRectF(0, 0, 10, 10), 0.25), QRectF(0, 0, -5, 10))
        << "a negative width interpolates as stored";
    // A fraction of 2 goes past the end: 0 + 10 × 2 = 20.
    EXPECT_EQ(interpolated(QPointF(0, 0), QPointF(10, 10), 2.0), QPointF(20, 20));
}

} // namespace
