/*
 * Tests a horizontal strip of cells that is told of list changes as batches of deletions,
 * insertions, moves and updates. A test changes the data source's list first and then applies the
 * matching batch, on a clock moved by hand. expectCellsFollowTheList() then compares the cells on
 * screen with the list. Fixed rows cover the scroll offset, the selection and whether a batch
 * animates. Further tests look at cell reuse, overlapping batches and a hidden strip, and a seeded
 * random run compares the strip with a simple diff written here.
 */
#include "CollectionViewTestCells.h"

#include <memory>
#include <MainLoop.h>
#include <ManualAnimationTimebase.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/SystemLog.h>

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <set>

using namespace TolvanUI;
using namespace TolvanUITest;

namespace {

// Distance from one cell's left edge to the next. Cell i starts at 24 + 292 * i, so cell 4 starts
// at 1192, still inside the 1300 wide view, and cell 5 at 1484, outside it.
constexpr double kStride = 292;
using Move = CollectionViewTransaction::Move;

class CapturingSink : public Platform::LogSink {
public:
    void write(const Platform::LogEntry& entry) override
    {
        // Entries are added under the lock so that log calls from several threads can't damage the
        // vector.
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    std::mutex mutex;
    std::vector<Platform::LogEntry> entries;
};

// A shown 1300 × 300 strip (five cells in view from offset 0) on the manual
// animation clock.
class CollectionViewBatchTest : public testing::Test {
protected:
    // Sets the items before the view gets the source, so the first load already sees the full
    // list. It is also used to start over with a new list on the same view.
    void show(std::vector<int> items)
    {
        source.items = std::move(items);
        view.setDataSource(&source);
        view.resize(1300, 300);
        view.show();
        view.reloadData();
    }
    // Brings the left edge of the given cell to the left edge of the view. The cells from it to
    // the fourth after it are then in view, as the last of them starts 1168 into the view.
    void scrollToCell(int first) { view.setContentOffset(QPointF(24 + kStride * first, 0), Animated::no); }

    // Applies a batch over `items`; answers whether it ran without animation
    // (its completion ran within the call).
    bool apply(std::vector<int> items, const CollectionViewTransaction& transaction, Animated animated = Animated::yes)
    {
        // The list must be in its new state before the batch is applied, because the view asks the
        // source for new cells by their new indexes.
        source.items = std::move(items);
        // The completion may run after this call returns: what it touches
        // outlives the call.
        auto completedAtOnce = std::make_shared<bool>(false);
        // True while the call below is running. A completion that runs within the call copies true
        // into the result; one that runs after the animation copies false, by which time the
        // result has been returned.
        auto inCall = std::make_shared<bool>(true);
        view.performBatchUpdates(transaction, animated, [this, completedAtOnce, inCall] {
            ++completions;
            *completedAtOnce = *inCall;
        });
        *inCall = false;
        return *completedAtOnce;
    }
    // The animation ends and the queued layout runs.
    void finish()
    {
        // Animations go first, since their end may queue layout work on the main queue, which is
        // then drained.
        timebase.runUntilIdle();
        Platform::drainMainQueue();
    }

    std::set<QWidget*> documentChildren() const
    {
        // Direct children only, so that the widgets inside a cell aren't counted as cells.
        auto children = view.scrollView().documentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return std::set<QWidget*>(children.begin(), children.end());
    }
    std::set<QWidget*> visibleCellWidgets() const
    {
        std::set<QWidget*> cells;
        for (const auto& [index, cell] : view.visibleCells())
            cells.insert(cell);
        return cells;
    }
    int screenX(const QWidget* cell) const { return cell->mapTo(&view, QPoint(0, 0)).x(); }

    // Every visible cell shows the item the list holds at its index, the
    // visible range is covered, and the document holds nothing else.
    void expectCellsFollowTheList() const
    {
        // The expected range is worked out from the layout and the visible rectangle, not from the
        // cells the view keeps, so a missing or surplus cell shows up as a difference.
        const CollectionViewIndexRange range
            = view.contentLayout().indexesOfCells(view.scrollView().visibleRect());
        std::map<int, int> expected;
        // For an empty list the range must have its last index below its first, so that the loop
        // reads no item.
        for (int index = range.first; index <= range.last; ++index)
            expected[index] = source.items[static_cast<std::size_t>(index)];
        EXPECT_EQ(shownItems(view), expected);
        // Catches cells left in the document after they faded or slid out, which shownItems()
        // alone wouldn't reveal.
        EXPECT_EQ(documentChildren(), visibleCellWidgets());
        for (const auto& [index, cell] : view.visibleCells()) {
            // Cells kept without being made again know where they now are.
            if (source.reindexes) {
                EXPECT_EQ(static_cast<const TestCell*>(cell)->index, index);
            }
            EXPECT_EQ(cell->geometry(), view.scrollView().documentRect(view.contentLayout().frameForCell(index)));
            // A cell that was faded and then used again must be back at full opacity.
            EXPECT_EQ(Platform::alpha(*cell), 1.0);
            EXPECT_EQ(cell->isSelected(), view.cellSelectionManager().contains(index)) << index;
        }
    }

    // The clock and the source come before the view so that both outlive it when the fixture is
    // destroyed.
    Platform::ManualAnimationTimebase timebase;
    TestDataSource source;
    CollectionView view;
    int completions { 0 };
};

CollectionViewTransaction batch(std::set<int> deletions, std::set<int> insertions, std::set<Move> moves,
    std::set<int> updates)
{
    CollectionViewTransaction transaction;
    transaction.deletions = std::move(deletions);
    transaction.insertions = std::move(insertions);
    transaction.moves = std::move(moves);
    transaction.updates = std::move(updates);
    return transaction;
}

// The list with the items at `indexes` taken out.
std::vector<int> without(std::vector<int> items, std::set<int> indexes)
{
    // Erases from the highest index down, so an erasure doesn't shift the positions still to be
    // erased. Taking {0, 1} from three items removes index 1 first, then 0.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        items.erase(items.begin() + *it);
    return items;
}

// One row: the strip before the batch, the batch, and the state expected after it.
struct BatchCase {
    const char* name;
    int count;
    int firstVisible;
    std::vector<int> selection; // clicked in order with Command
    CollectionViewTransaction transaction;
    std::vector<int> after;
    // Positive when items were added before the view. The offset grows with them so that the cards
    // in view stand still on screen.
    int shift; // strides the offset moves
    std::vector<int> selectionAfter;
    // False when nothing in view changes place, and for a batch of updates alone. The completion
    // then runs within the call.
    bool animated;
};

// Both ends are included. A last value below the first gives an empty list, as with counting(0,
// -1).
std::vector<int> counting(int first, int last)
{
    std::vector<int> result;
    for (int i = first; i <= last; ++i)
        result.push_back(i);
    return result;
}
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Deletions, updates and the first index of a move refer to the old list, insertions and the
// second index of a move to the new one. Items not named fill the remaining places in order. In
// insert_0_and_2_move_1_to_3, places 0 and 2 take the new items and place 3 takes old item 1, so
// old item 0 falls to place 1. New items are numbered from 100 where the small lists can't contain
// them. When the selected items are all deleted, the selection falls to the nearest index that
// still exists.
const BatchCase kBatchCases[] = {
    { "insert_at_0", 10, 0, { 0 }, batch({}, { 0 }, {}, {}), concat({ 100 }, counting(0, 9)), 0, { 1 }, true },
    { "delete_0_and_1", 10, 0, { 0 }, batch({ 0, 1 }, {}, {}, {}), counting(2, 9), 0, { 0 }, true },
    { "move_1_to_3", 10, 0, { 1 }, batch({}, {}, { { 1, 3 } }, {}), concat({ 0, 2, 3, 1 }, counting(4, 9)), 0, { 3 },
        true },
    { "insert_at_0_with_20_to_24_in_view", 100, 20, { 0, 22 }, batch({}, { 0 }, {}, {}),
        concat({ 100 }, counting(0, 99)), 1, { 1, 23 }, false },
    { "selection_of_deleted_last_falls_back", 3, 0, { 2 }, batch({ 2 }, {}, {}, {}), { 0, 1 }, 0, { 1 }, true },
    { "last_cell_deleted", 1, 0, { 0 }, batch({ 0 }, {}, {}, {}), {}, 0, {}, true },
    { "update_only_is_not_animated", 10, 0, { 0 }, batch({}, {}, {}, { 2 }), counting(0, 9), 0, { 0 }, false },
    { "insertion_after_the_visible_range", 100, 0, { 0 }, batch({}, { 50 }, {}, {}),
        concat(concat(counting(0, 49), { 100 }), counting(50, 99)), 0, { 0 }, false },
    { "insertion_before_the_first_visible", 100, 20, { 21 }, batch({}, { 5 }, {}, {}),
        concat(concat(counting(0, 4), { 100 }), counting(5, 99)), 1, { 22 }, false },
    // Mixed insertions and moves: each cell lands where the new list has it.
    { "insert_1_move_0_to_2", 2, 0, { 0 }, batch({}, { 1 }, { { 0, 2 } }, {}), { 1, 100, 0 }, 0, { 2 },
        true },
    { "insert_0_and_2_move_1_to_3", 2, 0, { 1 }, batch({}, { 0, 2 }, { { 1, 3 } }, {}),
        { 100, 0, 101, 1 }, 0, { 3 }, true },
    // A move from in view to before it: the cards that stay keep their places.
    { "move_from_in_view_to_before_it", 100, 20, { 22 }, batch({}, {}, { { 22, 3 } }, {}),
        concat(concat(counting(0, 2), { 22 }), concat(counting(3, 21), counting(23, 99))), 1, { 3 }, true },
    { "move_from_before_to_after_the_view", 100, 20, { 21 }, batch({}, {}, { { 3, 60 } }, {}),
        concat(concat(counting(0, 2), counting(4, 60)), concat({ 3 }, counting(61, 99))), -1, { 20 }, false },
};

class CollectionViewBatchCaseTest : public CollectionViewBatchTest, public testing::WithParamInterface<BatchCase> {
protected:
    void runCase(const BatchCase& row);
};

TEST_P(CollectionViewBatchCaseTest, LandsEveryCellAndKeepsTheSelectionOnItsItems) { runCase(GetParam()); }

// Runs the same rows with a source that renumbers existing cells. The outcome must not depend on
// whether kept cells are made again or renumbered.
TEST_P(CollectionViewBatchCaseTest, LandsEveryCellWhenTheSourceReindexesUnchangedCells)
{
    source.reindexes = true;
    runCase(GetParam());
}

void CollectionViewBatchCaseTest::runCase(const BatchCase& row)
{
    auto* placeholder = new QLabel("Nothing");
    view.setEmptyPlaceholderView(placeholder);
    show(counting(0, row.count - 1));
    scrollToCell(row.firstVisible);
    // The first click replaces the selection the strip has after loading, and the later ones add
    // to it, so that exactly the row's cells are selected.
    for (std::size_t i = 0; i < row.selection.size(); ++i)
        view.selectCell(row.selection[i], i == 0 ? CollectionViewSelectionMode::single : CollectionViewSelectionMode::toggle,
            Animated::no);
    // Scrolls back in case a click moved the strip. The row that shows cells 20 to 24 also selects
    // cell 0, which is out of view.
    view.setContentOffset(QPointF(24 + kStride * row.firstVisible, 0), Animated::no);
    const double offsetBefore = view.scrollView().contentOffset().x();
    // Cells that stay in view keep their place on screen while they can.
    std::map<int, int> screenXByItem;
    for (const auto& [index, cell] : view.visibleCells())
        screenXByItem[static_cast<TestCell*>(cell)->item] = screenX(cell);

    const bool completedAtOnce = apply(row.after, row.transaction);
    EXPECT_EQ(!completedAtOnce, row.animated);
    EXPECT_EQ(view.cellCount(), static_cast<int>(row.after.size()));
    // Checked before finish(): the offset takes its final value at once, even when the cells are
    // still sliding.
    EXPECT_EQ(view.scrollView().contentOffset().x(), offsetBefore + row.shift * kStride);
    EXPECT_EQ(view.selectedIndexes(), row.selectionAfter);
    EXPECT_EQ(placeholder->isHidden(), !row.after.empty());
    if (!row.animated) {
        for (const auto& [index, cell] : view.visibleCells()) {
            const int item = static_cast<TestCell*>(cell)->item;
            // Looks just at items shown both before and after. One that has come into view has no
            // earlier position to compare.
            if (screenXByItem.contains(item)) {
                EXPECT_EQ(screenX(cell), screenXByItem[item]) << "item " << item;
            }
        }
    }
    finish();
    // Checked after the animation has ended, so that a completion called both at once and at the
    // end would be noticed.
    EXPECT_EQ(completions, 1);
    expectCellsFollowTheList();
}

INSTANTIATE_TEST_SUITE_P(Batches, CollectionViewBatchCaseTest, testing::ValuesIn(kBatchCases),
    [](const auto& row) { return std::string(row.param.name); });

// A copy arriving at the front of five cards in view: how many cells the
// strip asks for, and how many of the shown ones stay the same objects.
struct ReindexCase {
    const char* name;
    bool reindexes;
    std::set<int> updates;
    // Counted for the batch alone, not for the cells made by the first load.
    int cellRequests;
    // Includes the cell that is sliding out of view, which is still kept while the animation runs.
    int sameObjects;
};

// Five cells are in view, and an insertion at 0 brings a sixth into play: the new one, four that
// stay and one that slides out. A source that can't reindex is asked for all 6. One that can is
// asked for the new cell, leaving 5 unchanged. An update to cell 2 moves one cell from the second
// group to the first, giving 2 and 4.
const ReindexCase kReindexCases[] = {
    { "remade_when_the_source_cannot_reindex", false, {}, 6, 0 },
    { "only_the_new_cell_is_made", true, {}, 1, 5 },
    { "an_updated_cell_is_made_again", true, { 2 }, 2, 4 },
};

class CollectionViewReindexTest : public CollectionViewBatchTest, public testing::WithParamInterface<ReindexCase> { };

TEST_P(CollectionViewReindexTest, AsksOnlyForTheCellsItMustMake)
{
    const ReindexCase& row = GetParam();
    source.reindexes = row.reindexes;
    show(counting(0, 9));
    std::map<int, QWidget*> cellByItem;
    for (const auto& [index, cell] : view.visibleCells())
        cellByItem[static_cast<TestCell*>(cell)->item] = cell;
    source.cellRequests = 0;
    apply(concat({ 100 }, counting(0, 9)), batch({}, { 0 }, {}, row.updates));
    EXPECT_EQ(source.cellRequests, row.cellRequests);
    int same = 0;
    for (const auto& [index, cell] : view.visibleCells()) {
        // A remade cell may come back out of the queue as the same object,
        // so only a cell the source did not make again counts.
        const auto* shown = static_cast<TestCell*>(cell);
        // The lookup adds a null entry for the new item, which no shown cell can equal, so it is
        // never counted as unchanged.
        if (cellByItem[shown->item] == cell && shown->reuseCount == 0)
            ++same;
    }
    EXPECT_EQ(same, row.sameObjects);
    finish();
    expectCellsFollowTheList();
}

INSTANTIATE_TEST_SUITE_P(Batches, CollectionViewReindexTest, testing::ValuesIn(kReindexCases),
    [](const auto& row) { return std::string(row.param.name); });

// With cell 1 deleted, the cell at 2 becomes cell 1. The deleted cell must fade without moving
// while its neighbour travels one stride to the left.
TEST_F(CollectionViewBatchTest, DeletedCellsFadeWhereTheyAreWhileTheOthersSlide)
{
    show(counting(0, 9));
    CollectionViewCell* deleted = view.visibleCells().at(1);
    CollectionViewCell* moving = view.visibleCells().at(2);
    const QRect deletedFrame = deleted->geometry();
    const QRect movingFrame = moving->geometry();
    apply(without(counting(0, 9), { 1 }), batch({ 1 }, {}, {}, {}));
    EXPECT_EQ(view.visibleCells().at(1), moving) << "a moved or kept cell is reused";

    EXPECT_TRUE(Platform::isAnimating(*deleted, Platform::kAlphaKey));
    timebase.advance(0.1);
    EXPECT_GT(Platform::alpha(*deleted), 0.0);
    EXPECT_LT(Platform::alpha(*deleted), 1.0);
    EXPECT_EQ(deleted->geometry(), deletedFrame);
    // Both bounds together show that the cell is between its old place and its new one, 292
    // further left, and hasn't jumped to either.
    EXPECT_LT(moving->x(), movingFrame.x());
    EXPECT_GT(moving->x(), movingFrame.x() - kStride);
    EXPECT_EQ(completions, 0);

    finish();
    EXPECT_EQ(completions, 1);
    // A recycled cell is moved from the document to the strip itself, which is also why
    // documentChildren() no longer finds it.
    EXPECT_EQ(deleted->parentWidget(), &view) << "recycled once faded";
    expectCellsFollowTheList();
}

TEST_F(CollectionViewBatchTest, CellsUncoveredByDeletionsSlideInFromTheRight)
{
    show(counting(0, 9));
    apply(counting(2, 9), batch({ 0, 1 }, {}, {}, {}));
    // New cells 3 and 4 start at the frames of 5 and 6.
    EXPECT_EQ(view.visibleCells().at(3)->x(), 24 + 5 * kStride);
    EXPECT_EQ(view.visibleCells().at(4)->x(), 24 + 6 * kStride);
    finish();
    expectCellsFollowTheList();
}

TEST_F(CollectionViewBatchTest, AnUpdatedCellIsMadeAgainInPlace)
{
    show(counting(0, 9));
    std::vector<int> after = counting(0, 9);
    after[2] = 200;
    source.cellRequests = 0;
    EXPECT_TRUE(apply(after, batch({}, {}, {}, { 2 })));
    EXPECT_EQ(static_cast<TestCell*>(view.visibleCells().at(2))->item, 200);
    finish();
    expectCellsFollowTheList();
}

// Ten items and one insertion make 11, but the source reports 12. Applying such a batch would
// leave cells and list out of step, so the strip logs an error and reloads, which also resets the
// offset and the selection.
TEST_F(CollectionViewBatchTest, ABatchThatDoesNotFitTheCountIsLoggedAndReloaded)
{
    CapturingSink sink;
    // Declared after the sink, so logging is detached from it before the sink is destroyed.
    Platform::ScopedLogSink scope(sink);
    show(counting(0, 9));
    scrollToCell(3);
    EXPECT_TRUE(apply(counting(0, 11), batch({}, { 0 }, {}, {})));
    EXPECT_EQ(view.cellCount(), 12);
    EXPECT_EQ(view.scrollView().contentOffset(), QPointF(0, 0));
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 0 });
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].type, Platform::LogType::Error);
    EXPECT_NE(sink.entries[0].message.find("reloading"), std::string::npos);
    finish();
    expectCellsFollowTheList();
}

// The second batch arrives 0.05 into the first one's animation and has to start from cells that
// are on their way. Both completions must still run.
TEST_F(CollectionViewBatchTest, ASecondBatchDuringTheAnimationStillEndsWithTheList)
{
    show(counting(0, 19));
    apply(without(counting(0, 19), { 0 }), batch({ 0 }, {}, {}, {}));
    timebase.advance(0.05);
    apply(concat({ 100 }, without(counting(0, 19), { 0 })), batch({}, { 0 }, {}, {}));
    finish();
    EXPECT_EQ(completions, 2);
    expectCellsFollowTheList();
}

// One insertion per save, in a burst of saves: every batch comes before the
// last one's animation ends. The cells kept are those in view and those this
// batch slides out, never one for every batch so far, and the queued cells
// serve the new ones.
TEST_F(CollectionViewBatchTest, BatchesFasterThanTheirAnimationsKeepOnlyTheCellsInAndLeavingView)
{
    show(counting(0, 19));
    // Five, so the limits below come to 6 kept cells and 12 cells in existence.
    const int inView = static_cast<int>(view.visibleCells().size());
    std::vector<int> items = counting(0, 19);
    for (int batchNumber = 0; batchNumber < 200; ++batchNumber) {
        items.insert(items.begin(), 100 + batchNumber);
        apply(items, batch({}, { 0 }, {}, {}));
        timebase.advance(0.01);
        // One more than in view, because an insertion at the front pushes a single cell out on the
        // right.
        ASSERT_LE(static_cast<int>(view.visibleCells().size()), inView + 1) << "after batch " << batchNumber;
    }
    // Counts queued cells too. Without reuse, 200 batches would leave far more than this.
    EXPECT_LE(static_cast<int>(view.findChildren<TestCell*>().size()), 2 * inView + 2)
        << "no cell made for every batch";
    finish();
    EXPECT_EQ(completions, 200);
    expectCellsFollowTheList();
}

// Random batches against a quadratic diff written here: the new list is a
// random reshuffle of the old one, and the batch that leads to it is found by
// plain comparison, with needless moves thrown in.
struct RandomBatch {
    // Holds the numbers from 0 upward, so an item's value is also its old index.
    std::vector<int> before;
    std::vector<int> after;
    CollectionViewTransaction transaction;
};

// Makes the new list first and then derives the batch from the two lists, so the batch fits them
// by construction. The lists may be empty, and the batch needn't be the shortest one.
RandomBatch randomBatch(std::mt19937& random)
{
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    RandomBatch batch;
    const int count = std::uniform_int_distribution<int>(0, 30)(random);
    batch.before = counting(0, count - 1);
    for (int item : batch.before) {
        if (!chance(25))
            batch.after.push_back(item);
    }
    // Some survivors change places, some items are new.
    for (std::size_t i = 0; i < batch.after.size(); ++i) {
        if (chance(20))
            std::swap(batch.after[i], batch.after[std::uniform_int_distribution<std::size_t>(0, batch.after.size() - 1)(random)]);
    }
    const int insertions = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < insertions; ++i) {
        // The upper bound is size() itself, so an item can also be added at the end. New items
        // start at 1000 and can't be mistaken for old ones, which go up to 29.
        const auto at = std::uniform_int_distribution<std::size_t>(0, batch.after.size())(random);
        batch.after.insert(batch.after.begin() + static_cast<std::ptrdiff_t>(at), 1000 + i);
    }

    auto find = [](const std::vector<int>& list, int item) -> int {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == item)
                return static_cast<int>(i);
        }
        return -1;
    };
    // Goes through the old list, as deletions and updates are old indexes. An item that is deleted
    // is never listed as updated as well.
    for (std::size_t i = 0; i < batch.before.size(); ++i) {
        if (find(batch.after, batch.before[i]) < 0)
            batch.transaction.deletions.insert(static_cast<int>(i));
        else if (chance(15))
            batch.transaction.updates.insert(static_cast<int>(i));
    }
    // Survivors that keep their order stay; the rest move (and some that
    // could stay move needlessly).
    int lastKept = -1;
    for (std::size_t to = 0; to < batch.after.size(); ++to) {
        const int from = find(batch.before, batch.after[to]);
        if (from < 0) {
            batch.transaction.insertions.insert(static_cast<int>(to));
        } else if (from > lastKept && !chance(10)) {
            lastKept = from;
        } else {
            batch.transaction.moves.insert({ from, static_cast<int>(to) });
        }
    }
    return batch;
}

// A hidden strip (the panel closed while copies arrive) makes no cell for
// any change: batches, reloads and scrolls only move its count, place and
// selection. Shown again, it shows the list as it now is before it paints.
TEST_F(CollectionViewBatchTest, AHiddenStripMakesNoCellUntilItIsShownAgain)
{
    std::vector<int> items = TestDataSource::range(10);
    show(items);
    view.selectCell(2, CollectionViewSelectionMode::single, Animated::no);
    finish();
    view.hide();
    // Cleared after hiding, so requests from the first display don't count. It must still be 0
    // after all the changes.
    source.cellRequests = 0;
    for (int copy = 0; copy < 30; ++copy) {
        items.insert(items.begin(), 100 + copy);
        EXPECT_TRUE(apply(items, batch({}, { 0 }, {}, {}))) << "nothing to animate while hidden";
    }
    items.erase(items.begin() + 5);
    // Both indexes refer to the list as it was before this batch, with 40 items.
    apply(items, batch({ 5 }, {}, {}, { 1 }));
    scrollToCell(0);
    finish();
    EXPECT_EQ(source.cellRequests, 0);
    EXPECT_TRUE(view.visibleCells().empty()) << "out-of-date cells went back to their queues";
    EXPECT_EQ(view.cellCount(), 39);
    // Item 2 was pushed to 32 by thirty insertions at the front, and the deletion at 5 brought it
    // back to 31.
    EXPECT_EQ(view.selectedIndexes(), std::vector<int> { 31 }) << "the selection stays on its item";

    view.show();
    // Checked straight after show(), without finish(), so the cells must be in place by the time
    // show() returns. The last copy added, 129, comes first.
    EXPECT_EQ(shownItems(view), (std::map<int, int> { { 0, 129 }, { 1, 128 }, { 2, 127 }, { 3, 126 }, { 4, 125 } }));
    expectCellsFollowTheList();
    deleteLaterWidgets();
    // At most the five cells in view and one full queue may still be alive once deferred deletions
    // have run.
    EXPECT_LE(TestCell::liveCount, 5 + CollectionView::kMaximumQueuedCellsPerClass);
}

TEST_F(CollectionViewBatchTest, RandomBatchesLandEveryCellAndKeepTheSelectedItems)
{
    // A fixed seed gives the same batches on each run, so a failing round, named by the trace, can
    // be repeated.
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const RandomBatch batch = randomBatch(random);
        // The same view serves all the rounds, so a round also shows whether something left over
        // from the one before disturbs it.
        show(batch.before);
        const int count = static_cast<int>(batch.before.size());
        if (count > 0) {
            scrollToCell(std::uniform_int_distribution<int>(0, count - 1)(random));
            // Toggling may take a cell out again, so the selection can end up with fewer than
            // three cells.
            for (int i = 0; i < 3; ++i)
                view.selectCell(std::uniform_int_distribution<int>(0, count - 1)(random),
                    CollectionViewSelectionMode::toggle, Animated::no);
        }
        // Kept as items because the batch changes the indexes. Their order is kept as well, since
        // the final comparison is of ordered lists.
        std::vector<int> selectedItems;
        for (int index : view.selectedIndexes())
            selectedItems.push_back(batch.before[static_cast<std::size_t>(index)]);
        const std::vector<int> selectedBefore = view.selectedIndexes();

        apply(batch.after, batch.transaction, random() % 2 ? Animated::yes : Animated::no);
        finish();
        ASSERT_EQ(view.cellCount(), static_cast<int>(batch.after.size()));
        expectCellsFollowTheList();

        std::vector<int> expected;
        for (int item : selectedItems) {
            for (std::size_t i = 0; i < batch.after.size(); ++i) {
                if (batch.after[i] == item)
                    expected.push_back(static_cast<int>(i));
            }
        }
        // No selected item survived. The selection then falls to the smallest index selected
        // before, limited to the new list: with 4 and 7 selected and three items left, min(2, 4)
        // gives 2. An empty new list leaves no selection.
        if (expected.empty() && !batch.after.empty()) {
            const int smallest = selectedBefore.empty() ? 0 : *std::min_element(selectedBefore.begin(), selectedBefore.end());
            expected = { std::min(static_cast<int>(batch.after.size()) - 1, smallest) };
        }
        ASSERT_EQ(view.selectedIndexes(), expected);
    }
}

} // namespace
