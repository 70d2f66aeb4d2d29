/*
 * Checks how an image is placed in a view: filled and cropped when the two shapes are alike
 * enough, fitted with bands when they aren't. The table drives adaptiveImageRect() directly with
 * numbers. The widget tests then render a view onto a yellow image, where yellow left over shows
 * that nothing was drawn.
 */
#include <TolvanUI/AdaptiveScalingImageView.h>

#include <gtest/gtest.h>

#include <limits>

using namespace TolvanUI;

namespace {

struct RectCase {
    const char* name;
    QSizeF bounds;
    QSizeF image;
    qreal ratio;
    // Empty when nothing is to be drawn.
    std::optional<QRectF> expected;
};

// Comparisons with NaN are false, so a plain test for sizes at or below zero wouldn't catch it.
const qreal kNaN = std::numeric_limits<qreal>::quiet_NaN();

// Likeness is the smaller aspect ratio divided by the larger, and a row fills when that reaches
// its ratio. For 160 × 100 in 160 × 90 at ratio 1, the scale is 0.9, giving 144 × 90 and a band of
// (160 - 144) / 2 = 8. At ratio 0 a 400 × 100 image keeps its height in a 100 × 100 view and
// starts at (100 - 400) / 2 = -150.
const RectCase kCases[] = {
    { "same_shape_fills", { 160, 90 }, { 320, 180 }, 0.8, QRectF(0, 0, 160, 90) },
    { "same_shape_fills_even_at_ratio_1", { 160, 90 }, { 32, 18 }, 1.0, QRectF(0, 0, 160, 90) },
    // 4:3 in 16:9 is 0.75 alike: fitted to the full height, bands left and right.
    { "four_by_three_in_sixteen_by_nine_is_fitted", { 160, 90 }, { 40, 30 }, 0.8, QRectF(20, 0, 120, 90) },
    // 16:10 in 16:9 is 0.9 alike: the full width, cropped equally top and bottom.
    { "sixteen_by_ten_in_sixteen_by_nine_fills", { 160, 90 }, { 160, 100 }, 0.8, QRectF(0, -5, 160, 100) },
    { "ratio_1_fits_every_other_shape", { 160, 90 }, { 160, 100 }, 1.0, QRectF(8, 0, 144, 90) },
    { "ratio_0_fills_every_shape", { 100, 100 }, { 400, 100 }, 0.0, QRectF(-150, 0, 400, 100) },
    { "negative_ratio_fills_too", { 100, 100 }, { 100, 400 }, -1.0, QRectF(0, -150, 100, 400) },
    { "wide_image_fitted_in_a_tall_view", { 100, 200 }, { 200, 100 }, 0.8, QRectF(0, 75, 100, 50) },
    { "zero_width_view_draws_nothing", { 0, 90 }, { 40, 30 }, 0.8, std::nullopt },
    { "zero_height_image_draws_nothing", { 160, 90 }, { 40, 0 }, 0.8, std::nullopt },
    { "not_a_number_draws_nothing", { kNaN, 90 }, { 40, 30 }, 0.8, std::nullopt },
};

// GoogleTest finds this by overload and prints the row's name in failures in place of its raw
// bytes.
void PrintTo(const RectCase& row, std::ostream* out) { *out << row.name; }

class AdaptiveImageRectTest : public testing::TestWithParam<RectCase> { };

TEST_P(AdaptiveImageRectTest, FillsAlikeShapesAndFitsOthers)
{
    const auto found = adaptiveImageRect(GetParam().bounds, GetParam().image, GetParam().ratio);
    // Stops the test on a mismatch, so after the early return below both optionals are known to
    // hold a value.
    ASSERT_EQ(found.has_value(), GetParam().expected.has_value());
    if (!found)
        return;
    const QRectF expected = *GetParam().expected;
    EXPECT_NEAR(found->x(), expected.x(), 0.01);
    EXPECT_NEAR(found->y(), expected.y(), 0.01);
    EXPECT_NEAR(found->width(), expected.width(), 0.01);
    EXPECT_NEAR(found->height(), expected.height(), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, AdaptiveImageRectTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

// DrawChildren without DrawWindowBackground keeps the widget's own background out of the picture,
// so the yellow survives wherever the view paints nothing.
QImage rendered(AdaptiveScalingImageView& view)
{
    QImage target(view.size(), QImage::Format_ARGB32);
    target.fill(Qt::yellow);
    view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    return target;
}

// 40 × 30 in 160 × 90 is fitted to x = 20 to 140, so x = 5 lies in the band and (80, 45) in the
// middle of the image.
TEST(AdaptiveScalingImageViewTest, FittedImageReplacesWhatIsBeneathAndLeavesTheBands)
{
    AdaptiveScalingImageView view;
    view.resize(160, 90);
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 0)); // fully transparent
    view.setImage(image);
    const QImage drawn = rendered(view);
    EXPECT_EQ(drawn.pixelColor(5, 45), QColor(Qt::yellow)); // band
    // Copied, not blended: the transparent image clears what was there.
    EXPECT_EQ(qAlpha(drawn.pixel(80, 45)), 0);
}

// The first rendering has no image set at all, the second an image with no width.
TEST(AdaptiveScalingImageViewTest, ZeroSizeImageOrViewDrawsNothing)
{
    AdaptiveScalingImageView view;
    view.resize(160, 90);
    EXPECT_EQ(rendered(view).pixelColor(80, 45), QColor(Qt::yellow));
    view.setImage(QImage(0, 30, QImage::Format_ARGB32));
    EXPECT_EQ(rendered(view).pixelColor(80, 45), QColor(Qt::yellow));
}

// The default ratio fills this shape, so x = 2 is red. At ratio 1 the image begins at x = 8, which
// leaves x = 2 in the band.
TEST(AdaptiveScalingImageViewTest, RatioChangeShowsAtTheNextPaint)
{
    AdaptiveScalingImageView view;
    view.resize(160, 90);
    QImage image(160, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    view.setImage(image);
    EXPECT_EQ(rendered(view).pixelColor(2, 45), QColor(Qt::red)); // filled
    view.setScaleToFillRatio(1.0);
    EXPECT_EQ(rendered(view).pixelColor(2, 45), QColor(Qt::yellow)); // fitted: a band at the left
}

} // namespace
