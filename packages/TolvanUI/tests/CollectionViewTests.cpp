/*
 * Drives a horizontal strip of reusable cells and checks which cells exist at each offset and
 * size, how they pass through the per-class reuse queues, and how selection, dimming, palette and
 * the placeholder follow. The fixture owns the data source and the view. A test usually calls
 * show() first, then scrolls, resizes or reloads, and compares visibleCells() with the widgets
 * really shown in the scroll document. Cells are handled synchronously, so results are read right
 * after a call; only widgets given to deleteLater need a turn of the event loop.
 */
#include "CollectionViewTestCells.h"

#include <MainLoop.h>
#include <ManualAnimationTimebase.h>

#include <Platform/AnimatedProperties.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

using namespace TolvanUI;
using namespace TolvanUITest;

namespace {

constexpr double kStride = 292; // a 268-point cell and the 24-point gap, at a height of 300

// A 1300 × 300 strip (cells 0 to 4 in view at the start) over `count` items.
class CollectionViewTest : public testing::Test {
protected:
    // The items and the class switch are set before the view learns of the source, so no cell can
    // be asked of a half-filled one. At this width cell 4 starts at 24 + 4 × 292 = 1192 and shows
    // in part, while cell 5 would start at 1484, past the edge at 1300.
    void show(int count, bool twoClasses = false)
    {
        source.items = TestDataSource::range(count);
        source.twoClasses = twoClasses;
        view.setDataSource(&source);
        view.resize(1300, 300);
        view.show();
        view.reloadData();
    }

    // Without animation the offset and the cells are settled on return, so a check can follow at
    // once.
    void scrollTo(double x) { view.setContentOffset(QPointF(x, 0), Animated::no); }

    // The document's children that are shown: every cell on screen.
    std::set<QWidget*> shownDocumentChildren() const
    {
        std::set<QWidget*> shown;
        for (QWidget* child : view.scrollView().documentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // isHidden() reads the widget's own flag, whatever its ancestors' state, so a recycled
            // cell kept as a hidden child is left out. Only direct children are searched, as
            // widgets inside a cell are not cells.
            if (!child->isHidden())
                shown.insert(child);
        }
        return shown;
    }
    std::set<QWidget*> visibleCellWidgets() const
    {
        std::set<QWidget*> cells;
        for (const auto& [index, cell] : view.visibleCells())
            cells.insert(cell);
        return cells;
    }
    // Where a cell shows, in the strip's coordinates.
    int screenX(int index) const
    {
        // Mapping to the view takes the scroll offset into account, unlike the cell's geometry,
        // which is in document coordinates.
        return view.visibleCells().at(index)->mapTo(&view, QPoint(0, 0)).x();
    }

    // Members are destroyed in reverse order: the view goes first, while the source it points to
    // and the timebase still exist.
    Platform::ManualAnimationTimebase timebase;
    TestDataSource source;
    CollectionView view;
};

TEST_F(CollectionViewTest, ReloadShowsTheVisibleCellsSelectsTheFirstAndHidesThePlaceholder)
{
    auto* placeholder = new QLabel("Nothing");
    view.setEmptyPlaceholderView(placeholder);
    show(10);
    EXPECT_EQ(view.cellCount(), 10);
    EXPECT_EQ(shownItems(view), (std::map<int, int> { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } }));
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 0 });
    EXPECT_TRUE(static_cast<TestCell*>(view.visibleCells().at(0))->selected);
    EXPECT_FALSE(static_cast<TestCell*>(view.visibleCells().at(1))->selected);
    EXPECT_TRUE(placeholder->isHidden());
    EXPECT_EQ(view.visibleCells().at(0)->geometry(), QRect(24, 8, 268, 268));
    // The last cell starts at 24 + 9 × 292 = 2652 and ends at 2920; the closing 24-point margin
    // makes the document 2944 wide.
    EXPECT_EQ(view.scrollView().documentSize(), QSizeF(24 + 9 * kStride + 268 + 24, 300));

    // Emptying the source must undo all of the above: no cells, no selection, no cell left showing
    // in the document, and the same placeholder brought back.
    source.items.clear();
    view.reloadData();
    EXPECT_TRUE(view.visibleCells().empty());
    EXPECT_TRUE(view.selectedIndexes().empty());
    EXPECT_FALSE(placeholder->isHidden());
    EXPECT_EQ(view.emptyPlaceholderView(), placeholder);
    EXPECT_TRUE(shownDocumentChildren().empty());
}

TEST_F(CollectionViewTest, ReloadScrollsBackToTheStart)
{
    show(100);
    // Offset 5840 is exactly where cell 19 ends, so cell 20 leads here, and a reload that kept the
    // offset would not find cell 0 first.
    scrollTo(kStride * 20);
    view.reloadData();
    EXPECT_EQ(view.scrollView().contentOffset(), QPointF(0, 0));
    EXPECT_EQ(view.visibleCells().begin()->first, 0);
}

TEST_F(CollectionViewTest, ScrollingKeepsOnlyTheVisibleCellsAndQueuesAtMostThreePerClass)
{
    show(1000, /*twoClasses*/ true);
    // A step of 97 is under a third of the stride, so cells enter and leave one at a time and the
    // offsets fall at many different points of a cell. Comparing the shown widgets with
    // visibleCells() catches a recycled cell that was left showing.
    for (double x = 0; x < kStride * 300; x += 97) {
        scrollTo(x);
        ASSERT_EQ(shownDocumentChildren(), visibleCellWidgets()) << "at " << x;
        ASSERT_LE(view.queuedCellCount(typeid(TestCell)), 3);
        ASSERT_LE(view.queuedCellCount(typeid(OtherTestCell)), 3);
    }
    // Cell 20 starts exactly at this offset, 5864. Cell 19 ended at 5840, and cell 25 starts at
    // 7324, past the right edge at 7164, so five cells remain.
    scrollTo(24 + kStride * 20);
    EXPECT_EQ(shownItems(view), (std::map<int, int> { { 20, 20 }, { 21, 21 }, { 22, 22 }, { 23, 23 }, { 24, 24 } }));
    // typeid on the dereferenced pointer gives the cell's dynamic class. Items equal their indexes
    // here, so an odd index means an odd item and hence OtherTestCell.
    for (const auto& [index, cell] : view.visibleCells())
        EXPECT_EQ(QString::fromStdString(CollectionView::reuseKey(typeid(*cell))),
            index % 2 ? "TolvanUITest::OtherTestCell" : "TolvanUITest::TestCell");
    // Released cells live until their deferred deletion runs, so liveCount is read only after
    // this. It covers both classes, since OtherTestCell runs TestCell's constructor.
    deleteLaterWidgets();
    // The shown cells plus at most three queued of each class are alive.
    EXPECT_LE(TestCell::liveCount, static_cast<int>(view.visibleCells().size()) + 6);
}

// layoutCells() leaves cells alone while the visible range is the same; relayoutCells() asks for
// all five again but must hand back the same widgets. That holds only if the limit of three is not
// applied to the cells recycled in between.
TEST_F(CollectionViewTest, AnUnchangedRangeAsksNothingAndAForcedLayoutRemakesFromTheQueues)
{
    show(10);
    std::set<QWidget*> before = visibleCellWidgets();
    source.cellRequests = 0;
    view.layoutCells();
    EXPECT_EQ(source.cellRequests, 0);

    view.relayoutCells();
    EXPECT_EQ(source.cellRequests, 5);
    EXPECT_EQ(shownItems(view), (std::map<int, int> { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } }));
    std::set<QWidget*> after = visibleCellWidgets();
    std::vector<QWidget*> reused;
    // set_intersection needs sorted input, which std::set provides; the widgets are compared by
    // address.
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(reused));
    EXPECT_EQ(reused.size(), 5u) << "every shown cell comes back, none is dropped for the queue's limit";
    EXPECT_EQ(view.queuedCellCount(typeid(TestCell)), 0);
    EXPECT_EQ(shownDocumentChildren(), after);
}

TEST_F(CollectionViewTest, AFourthRecycledCellOfAClassIsReleased)
{
    show(100);
    std::vector<QPointer<TestCell>> first;
    for (const auto& [index, cell] : view.visibleCells())
        first.emplace_back(static_cast<TestCell*>(cell));
    // No cell is in view both before and after the jump, so all five are recycled at once. Three
    // come back through the queue and two new ones are made.
    scrollTo(24 + kStride * 50); // all five recycled (three queued, two released), five made
    EXPECT_EQ(view.queuedCellCount(typeid(TestCell)), 0) << "the three queued went straight back out";
    int kept = 0;
    int released = 0;
    for (const QPointer<TestCell>& cell : first) {
        if (TestCell* alive = cell.data(); alive && alive->parentWidget())
            ++kept;
        else
            ++released; // deleted, or parentless and given to deleteLater
    }
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(released, 2);
    // The strip still owns the shown cells only (cells have no meta-object
    // of their own, so they are told apart by their class).
    const QList<QWidget*> owned = view.findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(owned.begin(), owned.end(), [](QWidget* child) { return dynamic_cast<TestCell*>(child); }),
        5);
}

// At height 400 a cell is 368 wide and the stride 392, so cell 10 moves from 24 + 2920 to 24 +
// 3920. The offset must grow by the same 1000 for the cell to stay where it was on screen.
TEST_F(CollectionViewTest, AHeightChangeKeepsTheFirstVisibleCellInPlaceWithoutAScrollReport)
{
    show(100);
    scrollTo(24 + kStride * 10);
    ASSERT_EQ(view.visibleCells().begin()->first, 10);
    const int before = screenX(10);
    view.resize(1300, 400);
    EXPECT_EQ(view.scrollView().contentOffset().x(), 24 + kStride * 10 + 1000);
    EXPECT_EQ(screenX(10), before);
    EXPECT_EQ(view.visibleCells().at(10)->size(), QSize(368, 368));
}

TEST_F(CollectionViewTest, APlaceholderSetWhileCellsExistIsHiddenAndReplacingItDeletesTheOld)
{
    show(3);
    auto* label = new QLabel("Nothing");
    QPointer<QWidget> first = label;
    view.setEmptyPlaceholderView(label);
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(label->parentWidget(), &view);
    view.setEmptyPlaceholderView(nullptr);
    // The replaced label is deleted through the event loop, so the QPointer turns null only after
    // a turn of it.
    deleteLaterWidgets();
    EXPECT_TRUE(first.isNull());
}

struct DimmingCase {
    const char* name;
    CollectionViewDimmingMode mode;
    bool focused;
    bool dimmed;
};
const DimmingCase kDimmingCases[] = {
    { "automatic_focused", CollectionViewDimmingMode::automatic, true, false },
    { "automatic_unfocused", CollectionViewDimmingMode::automatic, false, true },
    { "normal_unfocused", CollectionViewDimmingMode::normal, false, false },
    { "dimmed_focused", CollectionViewDimmingMode::dimmed, true, true },
};

class CollectionViewDimmingTest : public CollectionViewTest, public testing::WithParamInterface<DimmingCase> { };

// Focus is simulated with events sent straight to the view, so the result does not depend on the
// window system activating a window.
TEST_P(CollectionViewDimmingTest, FollowsTheModeAndTheKeyboardFocus)
{
    show(10);
    view.setDimmingMode(GetParam().mode);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&view, &in);
    // The unfocused rows get FocusIn first, so they test a real loss of focus and not a view that
    // never had it.
    if (!GetParam().focused) {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&view, &out);
    }
    EXPECT_EQ(view.isFirstResponder(), GetParam().focused);
    for (const auto& [index, cell] : view.visibleCells()) {
        EXPECT_EQ(cell->isDimmed(), GetParam().dimmed) << index;
        // The flag starts false in TestCell, so this also proves that updateDimming ran, animated,
        // on cells whose dimmed state ends up unchanged, as in the normal mode.
        EXPECT_TRUE(static_cast<TestCell*>(cell)->lastDimmingAnimated);
    }
    // Cells made later start the same way.
    scrollTo(kStride * 30);
    for (const auto& [index, cell] : view.visibleCells())
        EXPECT_EQ(cell->isDimmed(), GetParam().dimmed) << index;
}

INSTANTIATE_TEST_SUITE_P(Modes, CollectionViewDimmingTest, testing::ValuesIn(kDimmingCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CollectionViewTest, APaletteChangeMakesEveryVisibleCellAgain)
{
    show(10);
    source.cellRequests = 0;
    QPalette dark = view.palette();
    dark.setColor(QPalette::Base, Qt::black);
    view.setPalette(dark);
    // The count was reset after show(), so these five requests come from the palette change alone,
    // one for each visible cell.
    EXPECT_EQ(source.cellRequests, 5);
    for (const auto& [index, cell] : view.visibleCells())
        EXPECT_EQ(cell->palette().color(QPalette::Base), QColor(Qt::black));
}

// No data source is set and nothing is shown: the palette is read straight after dequeueing, the
// point at which a data source would configure the cell.
TEST_F(CollectionViewTest, ANewCellIsConfiguredUnderTheStripsPalette)
{
    QPalette dark = view.palette();
    dark.setColor(QPalette::Base, Qt::black);
    view.setPalette(dark);
    QColor seen;
    auto* cell = view.dequeueReusableCell<TestCell>([] { return new TestCell; });
    seen = cell->palette().color(QPalette::Base);
    EXPECT_EQ(seen, QColor(Qt::black));
}

TEST_F(CollectionViewTest, DequeuedCellsAreOpaque)
{
    show(10);
    CollectionViewCell* cell = view.visibleCells().at(0);
    Platform::setAlpha(*cell, 0.0);
    scrollTo(kStride * 50);
    auto* again = view.dequeueReusableCell<TestCell>([] { return new TestCell; });
    EXPECT_EQ(Platform::alpha(*again), 1.0);
}

TEST_F(CollectionViewTest, AStripTooLowForCellsShowsNone)
{
    show(10);
    // A cell's side is the strip's height less 32 (268 at 300, 368 at 400), so at height 32
    // nothing is left to show.
    view.resize(1300, 32);
    EXPECT_TRUE(view.visibleCells().empty());
    EXPECT_TRUE(shownDocumentChildren().empty());
}

using CollectionViewDeathTest = CollectionViewTest;

// Clearing the source is allowed while cells are showing; the stop comes when scrolling needs new
// ones. EXPECT_DEATH runs the scroll in a child process and matches the message on its error
// output, so the parent's view never scrolls.
TEST_F(CollectionViewDeathTest, MakingACellWithoutADataSourceStops)
{
    show(100);
    view.setDataSource(nullptr);
    EXPECT_DEATH(scrollTo(kStride * 50), "Must set data source before inserting cells");
}

} // namespace
