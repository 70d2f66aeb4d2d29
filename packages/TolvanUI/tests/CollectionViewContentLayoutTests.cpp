/*
 * Checks the arithmetic that places square cells in a horizontal strip: cell frames, content and
 * document sizes, the range of cells a rectangle shows, and the scroll offset that holds a cell
 * still when the strip changes height. The layout is a plain value made from a cell count and a
 * height, so no widget is needed. The expected numbers rest on the layout's default insets and
 * spacing.
 */
#include <TolvanUI/CollectionViewContentLayout.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using namespace TolvanUI;

namespace TolvanUI {
// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// the range type. A failed comparison then prints as 0...1.
void PrintTo(const CollectionViewIndexRange& range, std::ostream* out)
{
    *out << range.first << "..." << range.last;
}
} // namespace TolvanUI

namespace {

// Sets two fields and leaves the others at their defaults, on which the figures below depend.
CollectionViewContentLayout layoutOf(int cellCount, double height)
{
    CollectionViewContentLayout layout;
    layout.cellCount = cellCount;
    layout.contentHeight = height;
    return layout;
}

TEST(CollectionViewContentLayout, PlacesSquareCellsFromTheTopInset)
{
    // At height 300 the insets take 32 points, 8 of them at the top, which leaves cells of 268.
    // With the gap of 24 the stride is 292, so cell 2 starts at 24 + 2 × 292 = 608.
    const CollectionViewContentLayout layout = layoutOf(3, 300);
    EXPECT_EQ(layout.cellSize(), QSizeF(268, 268));
    EXPECT_EQ(layout.stride(), 292);
    EXPECT_EQ(layout.frameForCell(0), QRectF(24, 8, 268, 268)) << "y down: the top inset, not the bottom one";
    EXPECT_EQ(layout.frameForCell(2), QRectF(24 + 584, 8, 268, 268));
    EXPECT_EQ(layout.contentWidth(), 24 + 584 + 268 + 24);
    EXPECT_EQ(layout.contentSize(), QSizeF(900, 300));
}

TEST(CollectionViewContentLayout, WithoutCellsTheDocumentIsAsWideAsTheView)
{
    const CollectionViewContentLayout layout = layoutOf(0, 300);
    EXPECT_EQ(layout.contentWidth(), 24);
    // The document takes the larger width: the view's 500 against 24 without cells, but 900
    // against 500 with three.
    EXPECT_EQ(layout.documentSize(QSizeF(500, 300)), QSizeF(500, 300));
    EXPECT_EQ(layoutOf(3, 300).documentSize(QSizeF(500, 300)), QSizeF(900, 300));
}

struct RangeCase {
    const char* name;
    int cellCount;
    double height;
    QRectF rect;
    // Both ends are inclusive; a default range stands for no cells.
    CollectionViewIndexRange range;
};

// Cells 268 wide, 292 apart, the first at x 24.
const RangeCase kRangeCases[] = {
    { "start_of_the_strip", 10, 300, QRectF(0, 0, 600, 300), { 0, 1 } },
    { "left_of_the_first_cell_starts_at_zero", 10, 300, QRectF(-1000, 0, 1100, 300), { 0, 0 } },
    { "past_the_last_cell_ends_at_the_last", 10, 300, QRectF(2000, 0, 5000, 300), { 6, 9 } },
    { "a_gap_counts_with_the_cell_before_it", 10, 300, QRectF(24 + 268 + 1, 0, 10, 300), { 0, 0 } },
    { "one_stride_in", 10, 300, QRectF(292, 0, 600, 300), { 0, 2 } },
    { "far_past_the_strip_does_not_overflow", 10, 300, QRectF(1e12, 0, 600, 300), { 9, 9 } },
    { "no_cells", 0, 300, QRectF(0, 0, 600, 300), {} },
    { "empty_rectangle", 10, 300, QRectF(0, 0, 600, 0), {} },
    { "strip_no_higher_than_its_insets", 10, 32, QRectF(0, 0, 600, 32), {} },
    { "hundred_thousand_cells_at_the_end", 100000, 332, QRectF(324 * 99990.0, 0, 1280, 332), { 99989, 99993 } },
};

class CollectionViewIndexRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(CollectionViewIndexRangeTest, CoversWhatTheRectangleShows)
{
    const RangeCase& test = GetParam();
    // An edge at x falls to cell (x − 24) / 292 rounded down, then held within the strip. For the
    // rectangle from 292 to 892 that is 0.9 and 2.97, hence 0 to 2, although cell 0 ends exactly
    // at 292. At height 332 the stride is 324, and the same sum gives 99989 to 99993 for the last
    // row.
    EXPECT_EQ(layoutOf(test.cellCount, test.height).indexesOfCells(test.rect), test.range);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewIndexRangeTest, testing::ValuesIn(kRangeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CollectionViewContentLayout, AHigherStripKeepsTheFirstVisibleCellInPlace)
{
    const CollectionViewContentLayout layout = layoutOf(100, 300);
    // Ten strides of 292, which puts cell 10, at x 2944, 24 points from the view's left edge.
    const double offset = 2920;
    const double moved = layout.offsetKeepingCellInPlace(offset, 10, 400);
    // Each stride grows by 100, so cell 10 moves 1000 points to the right and the offset has to
    // follow by as much.
    EXPECT_EQ(moved - offset, (24 + 368) * 10 - (24 + 268) * 10);
    // The cell's distance from the view's left edge is what it was.
    EXPECT_EQ(layoutOf(100, 400).frameForCell(10).left() - moved, layout.frameForCell(10).left() - offset);
    // Without a cell to hold on to, the offset stays as it is.
    EXPECT_EQ(layout.offsetKeepingCellInPlace(offset, std::nullopt, 400), offset);
}

} // namespace
