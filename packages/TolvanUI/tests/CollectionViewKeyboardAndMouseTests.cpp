/*
 * Sends Qt key, mouse and focus events to a strip of cells and checks what ends up selected, what
 * is previewed and what the delegate hears. Outside the focus test a shared fixture does the work:
 * select sets a starting selection, key or press delivers the event, and the recording delegate
 * keeps the reports. Scroll animations and the wait after a click run on separate manual clocks,
 * so a test decides when a preview or a narrowed selection may arrive. As with Qt on macOS,
 * Qt::ControlModifier is the Command key here and Qt::MetaModifier the Control key.
 */
#include "CollectionViewTestCells.h"

#include <ManualAnimationTimebase.h>
#include <ManualScheduler.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <optional>

using namespace TolvanUI;
using namespace TolvanUITest;

namespace {

// From one cell's left edge to the next. The first cell starts at 24 and a cell is 268 wide, so
// cell 1 runs from 316 to 584 and cell 2 starts at 608.
constexpr double kStride = 292;

class RecordingDelegate : public CollectionViewDelegate {
public:
    // May hold indexes outside the list: with ten cells, an arrow key at an end previews -1 or 10.
    std::vector<int> previews;
    std::vector<std::pair<int, int>> clicks; // index, click count
    std::vector<int> menus;
    bool givesMenu { true };

    QMenu* menuForCells(CollectionView&, int index) override
    {
        menus.push_back(index);
        if (!givesMenu)
            return nullptr;
        auto* menu = new QMenu;
        menu->addAction("Paste");
        return menu;
    }
    void didClickCell(CollectionView&, int index, const Platform::Event& event) override
    {
        clicks.emplace_back(index, event.clickCount);
    }
    void showPreview(CollectionView&, int index) override { previews.push_back(index); }
};

// A shown 1300 × 300 strip of ten cells that takes the keyboard focus, with
// its click wait on a manual scheduler.
class CollectionViewInputTest : public testing::Test {
protected:
    // reloadData comes last, when source, delegate and size are in place. It leaves cell 0
    // selected, which the toggle test below relies on.
    void SetUp() override
    {
        source.items = TestDataSource::range(10);
        view.setDataSource(&source);
        view.setDelegate(&delegate);
        view.setScheduler(scheduler);
        view.setFocusPolicy(Qt::StrongFocus);
        view.resize(1300, 300);
        view.show();
        view.reloadData();
    }
    // Runs while the view still exists. A menu left open stays Qt's active popup and could take
    // input meant for the next test.
    void TearDown() override
    {
        if (QMenu* menu = view.contextMenu())
            menu->close();
    }

    // Needs at least one index, as it calls front(), and no repeats, as a second toggle would take
    // the cell out again. The first index replaces the selection left by reloadData and the rest
    // join in order, so the last one given is the last selected. Previews caused here are dropped,
    // so a test sees just its own.
    void select(std::vector<int> indexes)
    {
        view.selectCell(indexes.front(), CollectionViewSelectionMode::single, Animated::no);
        for (std::size_t i = 1; i < indexes.size(); ++i)
            view.selectCell(indexes[i], CollectionViewSelectionMode::toggle, Animated::no);
        delegate.previews.clear();
    }

    // Answers whether the strip took the key.
    bool key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, text);
        // A QEvent starts out accepted, so without this an unhandled key could look handled.
        event.ignore();
        QApplication::sendEvent(&view, &event);
        // A preview is reported when its scroll finishes, so the scroll must end before the caller
        // looks.
        timebase.runUntilIdle();
        return event.isAccepted();
    }

    // A press over the middle of cell `index` (in view at offset 0).
    void press(int index, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(24 + kStride * index + 134, 150);
        QMouseEvent event(QEvent::MouseButtonPress, at, view.mapToGlobal(at), button, button, modifiers);
        // Click counts depend on these times: at 50 ms apart, a second press on the same cell is a
        // double click. A test that wants separate clicks adds 1000 first.
        event.setTimestamp(timestamp += 50);
        QApplication::sendEvent(&view, &event);
    }
    // Moves with the left button held, 16 pixels to the right of where press puts the same index.
    // Qt wants NoButton as the changed button of a move and the held one in the buttons.
    void drag(int index)
    {
        const QPointF at(24 + kStride * index + 150, 150);
        QMouseEvent event(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }

    // The view is declared after the clocks, source and delegate it is given, so it is destroyed
    // before them.
    Platform::ManualAnimationTimebase timebase;
    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler { clock };
    TestDataSource source;
    RecordingDelegate delegate;
    CollectionView view;
    quint64 timestamp { 10'000 };
};

// before and after are in selection order, so after.back() is the cell selected last. handled is
// whether the strip accepts the key.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    std::vector<int> before;
    std::vector<int> after;
    bool handled;
    std::vector<int> previews;
};

// At either end the selection stays, yet the key is taken and the preview index goes one past the
// cells. Extending from 5 to the last adds 6 to 9 but previews 9 alone. A key that isn't the
// strip's must stay unaccepted, so that another handler can have it.
const KeyCase kKeyCases[] = {
    { "right_selects_the_next", Qt::Key_Right, Qt::NoModifier, "", { 2 }, { 3 }, true, { 3 } },
    { "left_selects_the_previous", Qt::Key_Left, Qt::NoModifier, "", { 2 }, { 1 }, true, { 1 } },
    { "right_at_the_end_previews_past_it", Qt::Key_Right, Qt::NoModifier, "", { 9 }, { 9 }, true, { 10 } },
    { "left_at_the_start_previews_before_it", Qt::Key_Left, Qt::NoModifier, "", { 0 }, { 0 }, true, { -1 } },
    { "shift_right_extends_the_range", Qt::Key_Right, Qt::ShiftModifier, "", { 2 }, { 2, 3 }, true, { 3 } },
    { "ctrl_right_is_not_the_strips", Qt::Key_Right, Qt::ControlModifier, "", { 2 }, { 2 }, false, {} },
    { "super_f_selects_the_next", Qt::Key_F, Qt::MetaModifier, "f", { 2 }, { 3 }, true, { 3 } },
    { "super_b_selects_the_previous", Qt::Key_B, Qt::MetaModifier, "b", { 2 }, { 1 }, true, { 1 } },
    { "super_a_selects_the_first", Qt::Key_A, Qt::MetaModifier, "a", { 5 }, { 0 }, true, { 0 } },
    { "ctrl_up_selects_the_first", Qt::Key_Up, Qt::ControlModifier, "", { 5 }, { 0 }, true, { 0 } },
    { "ctrl_down_selects_the_last", Qt::Key_Down, Qt::ControlModifier, "", { 5 }, { 9 }, true, { 9 } },
    { "super_shift_e_extends_to_the_last", Qt::Key_E, Qt::MetaModifier | Qt::ShiftModifier, "E", { 5 },
        { 5, 6, 7, 8, 9 }, true, { 9 } },
    { "plain_up_is_not_the_strips", Qt::Key_Up, Qt::NoModifier, "", { 2 }, { 2 }, false, {} },
    { "plain_a_is_not_the_strips", Qt::Key_A, Qt::NoModifier, "a", { 2 }, { 2 }, false, {} },
    { "right_with_nothing_selected_does_nothing", Qt::Key_Right, Qt::NoModifier, "", {}, {}, true, {} },
};

// The fixture already is a testing::Test, so the row comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class CollectionViewKeyTest : public CollectionViewInputTest, public testing::WithParamInterface<KeyCase> { };

TEST_P(CollectionViewKeyTest, MovesTheSelectionAndPreviewsWhereItScrolled)
{
    const KeyCase& row = GetParam();
    // With cells in the list reloadData leaves one selected, and select can't take an empty
    // vector, so a row without a selection empties the list instead.
    if (row.before.empty()) {
        source.items.clear();
        view.reloadData();
    } else {
        select(row.before);
    }
    EXPECT_EQ(key(row.key, row.modifiers, QString::fromLatin1(row.text)), row.handled);
    EXPECT_EQ(view.selectedIndexes(), row.after);
    EXPECT_EQ(delegate.previews, row.previews);
    if (!row.after.empty()) {
        // The last selected cell shows whole.
        const QRectF frame = view.contentLayout().frameForCell(row.after.back());
        EXPECT_TRUE(view.scrollView().visibleRect().contains(frame)) << view.scrollView().contentOffset().x();
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CollectionViewKeyTest, testing::ValuesIn(kKeyCases),
    [](const auto& row) { return std::string(row.param.name); });

// Cell 0 is selected but out of view at offset 1460. Toggling it must leave that offset alone and
// report no preview.
TEST_F(CollectionViewInputTest, SelectingTheOnlySelectedCellDoesNothingNotEvenScrolling)
{
    view.setContentOffset(QPointF(kStride * 5, 0), Animated::no);
    view.selectCell(0, CollectionViewSelectionMode::toggle, Animated::no);
    EXPECT_EQ(view.scrollView().contentOffset().x(), kStride * 5);
    EXPECT_TRUE(delegate.previews.empty());
}

TEST_F(CollectionViewInputTest, AnOffScreenCellPreviewsOnlyOnceItsScrollFinishes)
{
    view.selectCell(8, CollectionViewSelectionMode::single, Animated::yes);
    timebase.advance(0.1); // the first animated scroll lasts the longest, 0.25 s
    EXPECT_TRUE(delegate.previews.empty());
    timebase.runUntilIdle();
    EXPECT_EQ(delegate.previews, std::vector<int> { 8 });
    // The cell ends 60 points before the right edge.
    EXPECT_EQ(view.scrollView().contentOffset().x(), 24 + kStride * 8 - (1300 - kStride - 36));
}

// The press could still become a drag of all three cells, so the click is reported at once but the
// selection waits. The two advances place the end of the wait between 0.44 and 0.46 s.
TEST_F(CollectionViewInputTest, APlainClickOnASelectedCellNarrowsOnlyAfterTheWait)
{
    select({ 1, 2, 3 });
    press(2);
    EXPECT_EQ(view.selectedIndexes(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(delegate.clicks, (std::vector<std::pair<int, int>> { { 2, 1 } }));
    scheduler.advance(Platform::Duration(0.44));
    EXPECT_EQ(view.selectedIndexes(), (std::vector<int> { 1, 2, 3 }));
    scheduler.advance(Platform::Duration(0.02));
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 2 });
}

// The move calls off the pending narrowing: after a full second, more than twice the wait, all
// three cells are still selected.
TEST_F(CollectionViewInputTest, DraggingBeforeTheWaitKeepsTheWholeSelection)
{
    select({ 1, 2, 3 });
    press(2);
    drag(2);
    scheduler.advance(Platform::Duration(1.0));
    EXPECT_EQ(view.selectedIndexes(), (std::vector<int> { 1, 2, 3 }));
}

TEST_F(CollectionViewInputTest, ClicksSelectByTheirModifiers)
{
    press(1);
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 1 });
    // Without this the next press would follow after 50 ms and could be counted with the one
    // before.
    timestamp += 1000;
    press(3, Qt::LeftButton, Qt::ControlModifier); // Command toggles
    EXPECT_EQ(view.selectedIndexes(), (std::vector<int> { 1, 3 }));
    timestamp += 1000;
    press(4, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedIndexes(), (std::vector<int> { 1, 3, 4 }));
}

// The second press narrows the selection at once and ends the timer the first one started. The
// third doesn't reach the delegate, whose clicks stay at the counts 1 and 2.
TEST_F(CollectionViewInputTest, ADoubleClickSelectsOnlyItsCellAndATripleClickGoesToTheBaseClass)
{
    select({ 1, 2, 3 });
    // press works out its point for offset 0, and select may have scrolled.
    view.setContentOffset(QPointF(0, 0), Animated::no);
    press(2);
    press(2);
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 2 });
    EXPECT_EQ(scheduler.activeTimerCount(), 0u) << "the double click ended the wait";
    press(2);
    EXPECT_EQ(delegate.clicks, (std::vector<std::pair<int, int>> { { 2, 1 }, { 2, 2 } }));
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 2 });
}

// Takes the path of a right click: the unselected cell 3 replaces 1, the delegate is asked for a
// menu and no click is reported.
TEST_F(CollectionViewInputTest, ControlClickOpensTheMenuAndSelectsAnUnselectedCell)
{
    select({ 1 });
    press(3, Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 3 });
    EXPECT_EQ(delegate.menus, std::vector<int> { 3 });
    QMenu* menu = view.contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(delegate.clicks.empty());
}

// A menu opened on a selected cell leaves the others selected, so 1 must survive a right click on
// 2. The delegate gets the clicked index.
TEST_F(CollectionViewInputTest, ARightClickInsideTheSelectionKeepsIt)
{
    select({ 1, 2 });
    press(2, Qt::RightButton);
    EXPECT_EQ(view.selectedIndexes(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(delegate.menus, std::vector<int> { 2 });
}

TEST_F(CollectionViewInputTest, APressBesideTheCellsChangesNothing)
{
    select({ 1 });
    // x is 596, between the end of cell 1 at 584 and the start of cell 2 at 608.
    const QPointF gap(24 + kStride + 280, 150); // in the gap after cell 1
    QMouseEvent event(QEvent::MouseButtonPress, gap, view.mapToGlobal(gap), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 1 });
    EXPECT_TRUE(delegate.clicks.empty());
}

// Qt's tab order follows the order in which the children are created, which puts the strip between
// the two line edits.
TEST(CollectionViewFocusTest, TabAndBacktabMoveTheFocus)
{
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* strip = new CollectionView(&window);
    auto* after = new QLineEdit(&window);
    strip->setFocusPolicy(Qt::StrongFocus);
    window.show();
    // A widget gets keyboard focus in the active window, so activation comes before setFocus; the
    // assertion ends the test if focus didn't arrive.
    QApplication::setActiveWindow(&window);
    strip->setFocus();
    ASSERT_TRUE(strip->hasFocus());
    EXPECT_TRUE(strip->isFirstResponder());

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(strip, &tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(strip->isFirstResponder());

    // Tab has moved the focus on, so it goes back to the strip first. Qt delivers Shift+Tab as
    // Key_Backtab.
    strip->setFocus();
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(strip, &backtab);
    EXPECT_TRUE(before->hasFocus());
}

} // namespace
