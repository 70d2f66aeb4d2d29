/*
 * Scrolls shown views through their scroll bars and compares the points their callbacks received
 * with the expected ones. Each callback appends to a vector owned by the test, so the number of
 * reports counts as much as their values.
 */
#include <TolvanUI/OffsetObservingScrollView.h>

#include <QScrollBar>

#include <gtest/gtest.h>

#include <vector>

namespace TolvanUI {
namespace {

QWidget* tallContent()
{
    auto* content = new QWidget;
    content->setMinimumHeight(1000);
    return content;
}

TEST(OffsetObservingScrollViewTest, ReportsTheContentsCornerOnlyWhenItMoves)
{
    std::vector<QPointF> reports;
    OffsetObservingScrollView view(Qt::Vertical, true, tallContent, [&](QPointF point) { reports.push_back(point); });
    view.resize(200, 200);
    view.show();
    EXPECT_TRUE(reports.empty());
    view.verticalScrollBar()->setValue(120);
    // Repeating the value 120 moves nothing and must add no report, so three calls leave two
    // entries.
    view.verticalScrollBar()->setValue(120);
    view.verticalScrollBar()->setValue(0);
    EXPECT_EQ(reports, (std::vector<QPointF> { { 0, -120 }, { 0, 0 } }));
    // Vertical only: the content is fitted to the width.
    EXPECT_EQ(view.widget()->width(), view.viewport()->width());
}

TEST(OffsetObservingScrollViewTest, HorizontalScrollingIsNegativeAndViewsMeasureApart)
{
    std::vector<QPointF> first;
    // One vector for each view: a report that crossed from a to b would show up here.
    std::vector<QPointF> second;
    auto wide = [] {
        auto* content = new QWidget;
        content->setMinimumSize(1000, 100);
        return content;
    };
    OffsetObservingScrollView a(Qt::Horizontal, false, wide, [&](QPointF point) { first.push_back(point); });
    OffsetObservingScrollView b(Qt::Horizontal, false, wide, [&](QPointF point) { second.push_back(point); });
    a.resize(200, 100);
    b.resize(200, 100);
    a.show();
    b.show();
    EXPECT_EQ(a.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Scrolling 50 to the right puts the content's corner 50 left of the viewport, hence -50.
    a.horizontalScrollBar()->setValue(50);
    EXPECT_EQ(first, (std::vector<QPointF> { { -50, 0 } }));
    EXPECT_TRUE(second.empty());
}

} // namespace
} // namespace TolvanUI
