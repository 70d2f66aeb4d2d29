/*
 * Samples single pixels of a drawn circle to check fill, stroke, clear corners and scale, and
 * checks that sizes that can't be drawn give a null image.
 */
#include <TolvanUI/CircleImage.h>

#include <gtest/gtest.h>

#include <limits>

using namespace TolvanUI;

namespace {

TEST(CircleImageTest, FillsInsideAndStrokesWithinTheImage)
{
    // 13 points at scale 2 make 26 pixels, and the 2-point stroke is 4 pixels wide. Row 2 is thus
    // well within the stroke at the top, and (13, 13) in the fill.
    const QImage image = circleImage(Qt::red, Qt::blue, QSizeF(13, 13), 2, 2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(26, 26));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(image.pixelColor(13, 13), QColor(Qt::red));
    // The stroke lies just inside the edge, not cut off by it.
    EXPECT_EQ(image.pixelColor(13, 2), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(1, 13).blue(), 255);
    // Corners stay clear.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(CircleImageTest, NoLineWidthIsFillOnly)
{
    const QImage image = circleImage(Qt::green, Qt::blue, QSizeF(10, 10), 0);
    // Green has no blue part, so blue here could come from nothing but the stroke colour.
    EXPECT_EQ(image.pixelColor(5, 1).blue(), 0);
}

TEST(CircleImageTest, EmptyOrUnreasonableSizesGiveNoImage)
{
    EXPECT_TRUE(circleImage(Qt::red, Qt::blue, QSizeF(0, 13), 1).isNull());
    EXPECT_TRUE(circleImage(Qt::red, Qt::blue, QSizeF(-3, 13), 1).isNull());
    EXPECT_TRUE(circleImage(Qt::red, Qt::blue, QSizeF(std::numeric_limits<qreal>::quiet_NaN(), 13), 1).isNull());
    // This would take 10^14 pixels even at scale 1.
    EXPECT_TRUE(circleImage(Qt::red, Qt::blue, QSizeF(1e7, 1e7), 1).isNull());
}

} // namespace
