#include <Platform/Interpolation.h>

#include <gtest/gtest.h>

using Platform::interpolated;

namespace {

TEST(InterpolationTest, NumbersMixAndExtrapolate)
{
    EXPECT_DOUBLE_EQ(interpolated(10.0, 20.0, 0.25), 12.5);
    EXPECT_DOUBLE_EQ(interpolated(10.0, 20.0, 1.5), 25.0);
    EXPECT_DOUBLE_EQ(interpolated(10.0, 20.0, -0.5), 5.0);
    // The ends are exact, not a rounding of the mix.
    EXPECT_EQ(interpolated(0.1, 0.7, 0.0), 0.1);
    EXPECT_EQ(interpolated(0.1, 0.7, 1.0), 0.7);
}

TEST(InterpolationTest, RectanglesMixAsStoredWithoutNormalising)
{
    const QRectF from(0, 0, -10, 4);
    const QRectF to(10, 20, 30, 8);
    EXPECT_EQ(interpolated(from, to, 0.5), QRectF(5, 10, 10, 6));
    EXPECT_EQ(interpolated(QPointF(1, 2), QPointF(3, 6), 0.5), QPointF(2, 4));
    EXPECT_EQ(interpolated(QSizeF(1, 2), QSizeF(3, 6), 0.5), QSizeF(2, 4));
}

TEST(InterpolationTest, WidgetFramesRoundToWholePixels)
{
    EXPECT_EQ(interpolated(QRect(0, 0, 10, 10), QRect(3, 3, 13, 13), 0.5), QRect(2, 2, 12, 12));
    EXPECT_EQ(interpolated(QRect(0, 0, 10, 10), QRect(100, 0, 10, 10), 1.0), QRect(100, 0, 10, 10));
}

struct ColourCase {
    const char* name;
    QColor from;
    QColor to;
    double progress;
    QColor expected;
};

const ColourCase kColourCases[] = {
    { "opaque_halfway", QColor(0, 0, 0), QColor(200, 100, 50), 0.5, QColor(100, 50, 25) },
    // Premultiplied: the transparent end's black never shows through.
    { "from_transparent_black_keeps_hue", QColor(0, 0, 0, 0), QColor(255, 0, 0), 0.5, QColor(255, 0, 0, 128) },
    { "to_transparent_white_keeps_hue", QColor(0, 0, 255), QColor(255, 255, 255, 0), 0.5, QColor(0, 0, 255, 128) },
    { "start_is_exact", QColor::fromHsv(120, 200, 100), QColor(1, 2, 3), 0.0, QColor::fromHsv(120, 200, 100) },
    { "end_is_exact", QColor(1, 2, 3), QColor::fromHsv(120, 200, 100), 1.0, QColor::fromHsv(120, 200, 100) },
    { "overshoot_is_clamped", QColor(100, 100, 100), QColor(250, 250, 250), 2.0, QColor(255, 255, 255) },
};

class ColourInterpolationTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourInterpolationTest, Mixes)
{
    const auto& row = GetParam();
    const QColor mixed = interpolated(row.from, row.to, row.progress);
    if (row.progress == 0.0 || row.progress == 1.0) {
        EXPECT_EQ(mixed, row.expected);
        return;
    }
    EXPECT_NEAR(mixed.red(), row.expected.red(), 1);
    EXPECT_NEAR(mixed.green(), row.expected.green(), 1);
    EXPECT_NEAR(mixed.blue(), row.expected.blue(), 1);
    EXPECT_NEAR(mixed.alpha(), row.expected.alpha(), 1);
}

INSTANTIATE_TEST_SUITE_P(Colours, ColourInterpolationTest, testing::ValuesIn(kColourCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
