/*
 * Places content of a fixed width in a view 200 wide, scrolls it and checks the offset, the size
 * hint and the lines that mark hidden content at either edge. The widths come from layout
 * constraints, and the window is shown before anything is measured.
 */
#include <TolvanApp/Tabs/TabBarScrollView.h>

#include <TolvanUI/NoShiftHorizontalScrollView.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <gtest/gtest.h>

#include <QScrollBar>

#include <string>

namespace Tolvan {
namespace {

struct EdgeCase {
    const char* name;
    int contentWidth;
    int offset;
    bool leadingShown;
    bool trailingShown;
};

// A 200-wide view: 198 of scroll area between the lines; the document is the
// content plus 7 on each side.
const EdgeCase kEdgeCases[] = {
    { "content_narrower_than_the_view", 100, 0, false, false },
    { "at_the_start", 500, 0, false, true },
    { "within_the_leading_inset", 500, 7, false, true },
    { "in_the_middle", 500, 100, true, true },
    { "at_the_end", 500, 316, true, false },
};

class TabBarScrollViewEdgeTest : public testing::TestWithParam<EdgeCase> { };

TEST_P(TabBarScrollViewEdgeTest, ShowsALineWhereContentIsOutOfSight)
{
    const EdgeCase& row = GetParam();
    QWidget window;
    auto* view = new TabBarScrollView(&window);
    auto* content = new QWidget;
    TolvanUI::activate([&] { return TolvanUI::XXLayoutAnchorProvider(content).size(row.contentWidth, 28); });
    view->setContentView(content);
    view->setGeometry(0, 0, 200, 40);
    window.show();

    EXPECT_EQ(view->sizeHint(), QSize(row.contentWidth + 14 + 2, 40));
    view->scrollView().horizontalScrollBar()->setValue(row.offset);
    // A scroll bar clamps values outside its range, so this confirms that the offset meant by the
    // row was really reached.
    ASSERT_EQ(view->contentOffset(), row.offset);
    EXPECT_EQ(view->leadingShadowOverlay().isVisibleTo(view), row.leadingShown);
    EXPECT_EQ(view->trailingShadowOverlay().isVisibleTo(view), row.trailingShown);
}

INSTANTIATE_TEST_SUITE_P(Cases, TabBarScrollViewEdgeTest, testing::ValuesIn(kEdgeCases),
    [](const testing::TestParamInfo<EdgeCase>& row) { return std::string(row.param.name); });

TEST(TabBarScrollViewTest, ScrollingToARectKeepsTheInsetsInSight)
{
    QWidget window;
    auto* view = new TabBarScrollView(&window);
    auto* content = new QWidget;
    TolvanUI::activate([&] { return TolvanUI::XXLayoutAnchorProvider(content).size(600, 28); });
    view->setContentView(content);
    view->setGeometry(0, 0, 200, 40);
    window.show();

    // A rect ending at 400 is widened by 14: the view ends at 414.
    view->scrollRectToVisible(QRectF(300, 0, 100, 28));
    EXPECT_EQ(view->contentOffset(), 414 - 198);
    // The view now shows 216 to 414, so it must scroll back. The left edge lands on 10 itself, not
    // 14 further left.
    view->scrollRectToVisible(QRectF(10, 0, 50, 28));
    EXPECT_EQ(view->contentOffset(), 10);
}

} // namespace
} // namespace Tolvan
