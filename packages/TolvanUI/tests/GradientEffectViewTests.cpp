/*
 * Renders GradientEffectView into an image and samples pixels to check its colours, its angle and
 * the appearance it resolves colours in. The drawn helper gives a 40 by 40 image, so sampled
 * coordinates run from 0 to 39. The pixels depend on the state at the time of drawing, so a test
 * sets colours, angle or appearance first and draws after.
 */
#include <TolvanUI/GradientEffectView.h>

#include <Platform/AppearanceOverride.h>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

QImage drawn(GradientEffectView& view)
{
    view.resize(40, 40);
    QImage image(view.size(), QImage::Format_ARGB32);
    // The image starts transparent and the flags leave out the window background, so pixels the
    // view does not paint keep alpha 0.
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(GradientEffectViewTest, WithoutColoursDrawsNothing)
{
    GradientEffectView view;
    EXPECT_FALSE(view.hasGradient());
    const QImage image = drawn(view);
    EXPECT_EQ(qAlpha(image.pixel(20, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(20, 37)), 0);
}

TEST(GradientEffectViewTest, AssigningOnlyTheEndingColourRunsFromWhite)
{
    GradientEffectView view;
    view.setEndingColor(QColor(Qt::red));
    EXPECT_TRUE(view.hasGradient());
    const QImage image = drawn(view);
    // Pixel centres lie just inside the ends, so the first and last rows come near the end colours
    // without having to equal them.
    EXPECT_GT(qGreen(image.pixel(20, 0)), 240); // white at the top
    EXPECT_LT(qGreen(image.pixel(20, 39)), 15); // red at the bottom
    EXPECT_GT(qRed(image.pixel(20, 39)), 240);
}

struct AngleCase {
    const char* name;
    qreal angle;
    QPoint transparentEnd;
    QPoint opaqueEnd;
};

// The angle runs counter-clockwise with y up: −90 goes from top to bottom.
const AngleCase kAngles[] = {
    { "minus_90_starts_at_the_top", -90, { 20, 0 }, { 20, 39 } },
    { "90_starts_at_the_bottom", 90, { 20, 39 }, { 20, 0 } },
    { "0_starts_at_the_left", 0, { 0, 20 }, { 39, 20 } },
    { "180_starts_at_the_right", 180, { 39, 20 }, { 0, 20 } },
    { "minus_45_starts_at_the_top_left", -45, { 0, 0 }, { 39, 39 } },
};

void PrintTo(const AngleCase& row, std::ostream* out) { *out << row.name; }

class GradientAngleTest : public testing::TestWithParam<AngleCase> { };

TEST_P(GradientAngleTest, FadesFromTheStartingColourAlongTheAngle)
{
    // Both ends are black and only alpha differs, so alpha alone tells how far along the gradient
    // a pixel lies.
    GradientEffectView view(QColor(0, 0, 0, 0), QColor(0, 0, 0));
    view.setAngle(GetParam().angle);
    const QImage image = drawn(view);
    EXPECT_LT(qAlpha(image.pixel(GetParam().transparentEnd)), 16);
    EXPECT_GT(qAlpha(image.pixel(GetParam().opaqueEnd)), 240);
}

INSTANTIATE_TEST_SUITE_P(Angles, GradientAngleTest, testing::ValuesIn(kAngles),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GradientEffectViewTest, ColoursResolveInTheViewsAppearance)
{
    QWidget card;
    auto* view = new GradientEffectView(Platform::Color::dynamic(Qt::white, Qt::black),
        Platform::Color::dynamic(Qt::white, Qt::black), &card);
    // The override is set on the parent, so the view must inherit it. Both ends are the same
    // dynamic colour, so the pixel sampled does not matter.
    Platform::setAppearanceOverride(&card, Platform::AppearanceName::DarkAqua);
    EXPECT_LT(qGreen(drawn(*view).pixel(20, 20)), 15);
    Platform::setAppearanceOverride(&card, Platform::AppearanceName::Aqua);
    EXPECT_GT(qGreen(drawn(*view).pixel(20, 20)), 240);
}

} // namespace
