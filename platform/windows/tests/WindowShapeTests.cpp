/*
 * Checks the rounded mask of a window by probing single pixels that must lie inside or outside it.
 * Table rows supply size, radius and probes; a last test checks that radius 0 removes the mask.
 */
#include <Platform/WindowShape.h>

#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

namespace Platform {
namespace {

struct ShapeCase {
    const char* name;
    QSize size;
    double radius;
    std::vector<QPoint> inside;
    std::vector<QPoint> outside;
};

// In the first row (2, 2) is about 11.3 from the corner's centre (10, 10), past the radius of 10,
// so it is cut. In the second, 100 is held to 20: (4, 4) is about 22.6 from (20, 20) and cut,
// while (1, 20) is 19 away and kept.
const ShapeCase kShapeCases[] = {
    { "corners_cut_edges_kept", { 200, 100 }, 10, { { 100, 0 }, { 0, 50 }, { 199, 50 }, { 100, 99 }, { 10, 10 } },
        { { 0, 0 }, { 199, 0 }, { 0, 99 }, { 199, 99 }, { 2, 2 } } },
    // A radius past half the shorter side makes round ends, no more.
    { "radius_held_to_half_the_height", { 200, 40 }, 100, { { 100, 0 }, { 100, 39 }, { 1, 20 } },
        { { 0, 0 }, { 4, 4 }, { 199, 39 } } },
};

class WindowShapeTest : public testing::TestWithParam<ShapeCase> { };

TEST_P(WindowShapeTest, CutsTheCornersAtTheWindowsSize)
{
    const ShapeCase& row = GetParam();
    QWidget window;
    window.resize(row.size);
    setRoundedWindowMask(window, row.radius);
    const QRegion shape = window.mask();
    // The mask must still reach all four sides; only the corners go.
    EXPECT_EQ(shape.boundingRect(), window.rect());
    for (const QPoint& point : row.inside)
        EXPECT_TRUE(shape.contains(point)) << point.x() << "," << point.y();
    for (const QPoint& point : row.outside)
        EXPECT_FALSE(shape.contains(point)) << point.x() << "," << point.y();
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowShapeTest, testing::ValuesIn(kShapeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WindowShapeRemovalTest, NoRadiusTakesTheShapeAway)
{
    QWidget window;
    window.resize(120, 80);
    setRoundedWindowMask(window, 8);
    // Without this the last check could pass on a window that never had a mask.
    ASSERT_FALSE(window.mask().isEmpty());
    setRoundedWindowMask(window, 0);
    EXPECT_TRUE(window.mask().isEmpty());
}

} // namespace
} // namespace Platform
