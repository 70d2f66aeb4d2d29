/*
 * Exercises dragging cards out of a collection view and dropping them back in to reorder them.
 * Mouse and drag events are sent straight to the view, a fake drag source stands in for the
 * system's drag session, and a recording delegate keeps what the view reports. A manual scheduler
 * lets a test run out delayed work without waiting. The tests cover the start of a drag, the drag
 * images, the drop position with its marker, and scrolling near the edges.
 */
#include "CollectionViewTestCells.h"

#include <FakeDragSource.h>
#include <ManualAnimationTimebase.h>
#include <ManualScheduler.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/ModifierBits.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace TolvanUI;
using namespace TolvanUITest;

namespace {

// Cell width 268 plus the gap of 24, which holds for a strip 300 high.
constexpr double kStride = 292;
const QString kItemType = QStringLiteral("application/x-tolvan-item");

// Supplies the data for a drag and records the view's calls in the order they arrive, so tests can
// compare whole lists.
class DragDelegate : public CollectionViewDelegate {
public:
    std::vector<std::pair<std::vector<int>, int>> moves;
    std::vector<QPoint> moved;
    std::vector<Qt::DropAction> ended;

    // Gives one pasteboard item per index, each in two forms: a file URL and the bare number under
    // our own type. The two forms merge differently when several cards are dragged.
    std::vector<Platform::SystemPasteboardItem> pasteboardWriters(CollectionView&,
        const std::vector<int>& indexes) override
    {
        std::vector<Platform::SystemPasteboardItem> items;
        for (int index : indexes) {
            const QByteArray number = QByteArray::number(index);
            items.push_back({ { QStringLiteral("public.file-url"), "file:///tmp/card-" + number },
                { kItemType, number } });
        }
        return items;
    }
    void didMoveCells(CollectionView&, const std::vector<int>& indexes, int destination) override
    {
        moves.emplace_back(indexes, destination);
    }
    void draggingSessionDidMove(CollectionView&, QPoint point) override { moved.push_back(point); }
    void draggingSessionDidEnd(CollectionView&, Qt::DropAction operation, QPoint) override
    {
        ended.push_back(operation);
    }
};

// A shown 1300 × 300 strip of 40 cards, 200 points from its window's left
// edge, reordering our own item type, dragging through a fake source.
class CollectionViewDragTest : public testing::Test {
protected:
    // Everything the view depends on is set before the final reloadData, including the geometry
    // that gives the cells their size.
    void SetUp() override
    {
        window.resize(1700, 300);
        source.items = TestDataSource::range(40);
        view->setDataSource(&source);
        view->setDelegate(&delegate);
        view->setScheduler(scheduler);
        view->setDragSource(dragSource);
        view->setAcceptedDropTypes({ kItemType });
        view->setGeometry(200, 0, 1300, 300);
        window.show();
        view->reloadData();
    }

    // The first index replaces the selection and the rest are toggled in. The list must not be
    // empty, and an index given twice would be toggled out again.
    void select(std::vector<int> indexes)
    {
        view->selectCell(indexes.front(), CollectionViewSelectionMode::single, Animated::no);
        for (std::size_t i = 1; i < indexes.size(); ++i)
            view->selectCell(indexes[i], CollectionViewSelectionMode::toggle, Animated::no);
    }
    // The position is in the strip's own coordinates. For a move, pass NoButton as the button and
    // the held ones as buttons, as Qt does.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
        // Each event gets a later time than the one before it.
        event.setTimestamp(timestamp += 1000);
        QApplication::sendEvent(view, &event);
    }
    // The caller owns the data and must keep it alive while events use it, since they hold a bare
    // pointer.
    std::unique_ptr<QMimeData> ourItem() const
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(kItemType, "1");
        return data;
    }
    // Answers whether the strip took the drag.
    bool dragMove(QPointF at, const QMimeData& data)
    {
        QDragMoveEvent event(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The event starts out ignored, so isAccepted tells whether a handler took it.
        event.ignore();
        QApplication::sendEvent(view, &event);
        // Accepting alone is not enough: the strip also has to settle on a move, not a copy.
        return event.isAccepted() && event.dropAction() == Qt::MoveAction;
    }
    bool dragEnter(QPointF at, const QMimeData& data)
    {
        QDragEnterEvent event(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(view, &event);
        return event.isAccepted() && event.dropAction() == Qt::MoveAction;
    }
    bool drop(QPointF at, const QMimeData& data)
    {
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(view, &event);
        return event.isAccepted();
    }
    // Cell 4 in view, at x 608 of the strip.
    void showCellFourAt608() { view->setContentOffset(QPointF(2 * kStride, 0), Animated::no); }

    Platform::ManualAnimationTimebase timebase;
    Platform::FakeClock clock;
    // Built on the clock, which therefore has to be declared first.
    Platform::ManualScheduler scheduler { clock };
    Platform::FakeDragSource dragSource;
    TestDataSource source;
    DragDelegate delegate;
    QWidget window;
    // The window owns the view and deletes it. Members go in reverse order, so the window and its
    // view are gone before the delegate, the source, the drag source and the scheduler they were
    // given.
    CollectionView* view = new CollectionView(&window);
    quint64 timestamp { 10'000 };
};

struct ThresholdCase {
    const char* name;
    double distance;
    bool drags;
};
const ThresholdCase kThresholdCases[] = {
    { "short_of_three_points", 2.9, false },
    { "past_three_points", 3.1, true },
};

// Adds only the parameter interface, because the fixture already derives from testing::Test and
// TestWithParam would bring in a second copy of it.
class CollectionViewDragThresholdTest : public CollectionViewDragTest,
                                        public testing::WithParamInterface<ThresholdCase> { };

TEST_P(CollectionViewDragThresholdTest, AnyMoveCancelsTheNarrowingAndOnlyAFarOneDrags)
{
    select({ 1, 2, 3 });
    // On cell 2, the middle card of the selection, 100 points from its left edge.
    const QPointF press(24 + kStride * 2 + 100, 150);
    mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, press + QPointF(0, GetParam().distance), Qt::NoButton, Qt::LeftButton);
    // Runs out the delayed narrowing to the pressed card. Since the mouse has moved, all three
    // must stay selected, even after the 2.9 points that start no drag.
    scheduler.advance(Platform::Duration(1.0));
    EXPECT_EQ(view->selectedIndexes(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(dragSource.isDragging(), GetParam().drags);
    EXPECT_EQ(view->isDragging(), GetParam().drags);
    if (!GetParam().drags)
        return;
    // Every selected card travels, merged as the clipboard merges items.
    const QMimeData* data = dragSource.mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
        "file:///tmp/card-1\r\nfile:///tmp/card-2\r\nfile:///tmp/card-3\r\n");
    // Our own type holds a single value, so the first card's number stands, whereas the URLs of
    // all three are joined above.
    EXPECT_EQ(data->data(kItemType), "1");
    // Measured from the pressed card's corner: 100 across, and 150 less the top inset of 8 plus
    // the 3.1 moved, rounded to 3.
    EXPECT_EQ(dragSource.hotSpot(), QPoint(100, 150 - 8 + 3));
    EXPECT_FALSE(view->initialDragLocation());
}

INSTANTIATE_TEST_SUITE_P(Distances, CollectionViewDragThresholdTest, testing::ValuesIn(kThresholdCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CollectionViewDragTest, TheSessionReportsItsMovesAndItsEnd)
{
    select({ 2 });
    const QPointF press(24 + kStride * 2 + 100, 150);
    mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // Ten points is well past the three that start a drag.
    mouse(QEvent::MouseMove, press + QPointF(10, 0), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(dragSource.isDragging());
    dragSource.moveTo(QPoint(40, 50));
    dragSource.drop(QPoint(60, 70), Qt::CopyAction);
    // The drop point must not be reported as a further move.
    EXPECT_EQ(delegate.moved, std::vector<QPoint> { QPoint(40, 50) });
    EXPECT_EQ(delegate.ended, std::vector<Qt::DropAction> { Qt::CopyAction });
    EXPECT_FALSE(view->isDragging());
}

TEST_F(CollectionViewDragTest, NoDelegateStartsNoDrag)
{
    view->setDelegate(nullptr);
    select({ 2 });
    const QPointF press(24 + kStride * 2 + 100, 150);
    mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, press + QPointF(10, 0), Qt::NoButton, Qt::LeftButton);
    // The same gesture starts a drag in the test above; without a delegate there is nothing to
    // supply the data.
    EXPECT_EQ(dragSource.beginCount(), 0);
}

TEST_F(CollectionViewDragTest, OneCellDragsUnselectedAtEightTenthsWhileItStaysSelectedOnScreen)
{
    QPalette colors = view->palette();
    // Pure blue for the highlight makes a selected ring easy to tell from an unselected one.
    colors.setColor(QPalette::Highlight, QColor(0, 0, 255));
    colors.setColor(QPalette::Mid, QColor(128, 128, 128));
    view->setPalette(colors);
    select({ 2 });
    const QImage image = view->draggingImageForCell(2, true).toImage();
    ASSERT_FALSE(image.isNull());
    // A point in the ring at the left edge, halfway down the card of 268.
    const QColor ring = image.pixelColor(3, 134);
    EXPECT_NE(ring.blue(), 255) << "drawn unselected";
    // Eight tenths of 255 is 204; the tolerance allows for rounding.
    EXPECT_NEAR(image.pixelColor(134, 60).alpha(), 204, 2);
    CollectionViewCell* cell = view->visibleCells().at(2);
    // Drawing the image must leave the cell on screen as it was, both selected and fully opaque.
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(Platform::alpha(*cell), 1.0);
    // Cell 30 starts at 24 + 30 × 292 = 8784, far beyond the 1300 points shown.
    EXPECT_TRUE(view->draggingImageForCell(30, true).isNull()) << "a cell out of view has no image";
}

TEST_F(CollectionViewDragTest, SeveralCellsPileOrStackInOneImage)
{
    select({ 1, 2, 3 });
    const QPixmap pile = view->draggingImage({ 1, 2, 3 }, 0);
    const QPixmap stack = view->draggingImage({ 1, 2, 3 }, Platform::ModifierBit::kControl);
    // The pile of three grows by 16 both ways, while the stack made with control grows by 20 in
    // height alone. Device-independent sizes keep this true at other pixel ratios.
    EXPECT_EQ(pile.deviceIndependentSize().toSize(), QSize(268 + 16, 268 + 16));
    EXPECT_EQ(stack.deviceIndependentSize().toSize(), QSize(268, 268 + 20));
    EXPECT_EQ(pile.toImage().pixelColor(134, 60).alpha(), 255) << "several cards drag opaque";
}

struct DropCase {
    const char* name;
    double x; // in the strip, with cell 4 at 608 ..< 876
    // An insertion place, not a cell: 4 is before cell 4 and 5 is after it.
    int destination;
    // Middle of the 24-point gap the marker stands in, 12 points away from the edge of cell 4.
    double cursorCentre;
};
// Cell 4 has its middle at 608 + 134 = 742, so 658 falls in the left half and 808 in the right. A
// point in a gap gives the same place as the nearer half of cell 4.
const DropCase kDropCases[] = {
    { "left_half_of_cell_4", 608 + 50, 4, 608 - 12 },
    { "right_half_of_cell_4", 608 + 200, 5, 876 + 12 },
    { "gap_before_cell_4", 608 - 12, 4, 608 - 12 },
    { "gap_after_cell_4", 876 + 12, 5, 876 + 12 },
};

class CollectionViewDropTest : public CollectionViewDragTest, public testing::WithParamInterface<DropCase> { };

TEST_P(CollectionViewDropTest, MarksTheGapAndMovesTheSelectionThere)
{
    select({ 6, 7 });
    // Done after selecting, so the offset of 584 is in force when the drag begins: 24 + 4 × 292 −
    // 584 = 608.
    showCellFourAt608();
    const auto data = ourItem();
    const QPointF at(GetParam().x, 150);
    EXPECT_TRUE(dragEnter(at, *data));
    EXPECT_TRUE(dragMove(at, *data));
    QWidget* cursor = view->draggingCursor();
    EXPECT_TRUE(cursor->isVisible());
    // The marker is 4 wide around the centre and as tall as a cell. For a centre of 596 it runs
    // from 594 to 598.
    EXPECT_EQ(cursor->geometry(), QRect(static_cast<int>(GetParam().cursorCentre) - 2, 8, 4, 268));
    EXPECT_TRUE(drop(at, *data));
    EXPECT_FALSE(cursor->isVisible());
    ASSERT_EQ(delegate.moves.size(), 1u);
    // The moved cells come from the selection; the dragged data says 1 and plays no part in it.
    EXPECT_EQ(delegate.moves[0].first, (std::vector<int> { 6, 7 }));
    EXPECT_EQ(delegate.moves[0].second, GetParam().destination);
}

INSTANTIATE_TEST_SUITE_P(Points, CollectionViewDropTest, testing::ValuesIn(kDropCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CollectionViewDragTest, WithReorderingOffOrAForeignTypeTheStripTakesNothing)
{
    showCellFourAt608();
    auto foreign = std::make_unique<QMimeData>();
    foreign->setText(QStringLiteral("hello"));
    // Reordering is still on here, so the type alone is the reason for the refusal. Below, the
    // type is right and only the setting differs.
    EXPECT_FALSE(dragEnter(QPointF(700, 150), *foreign));

    view->setReorderingEnabled(false);
    const auto data = ourItem();
    EXPECT_FALSE(dragEnter(QPointF(700, 150), *data));
    EXPECT_FALSE(dragMove(QPointF(700, 150), *data));
    EXPECT_FALSE(view->draggingCursor()->isVisible());
    EXPECT_FALSE(drop(QPointF(700, 150), *data));
    EXPECT_TRUE(delegate.moves.empty());
}

TEST_F(CollectionViewDragTest, ADropBesideEveryCellMovesNothing)
{
    // Two cells end at 24 + 292 + 268 = 584, so x 1200 lies beyond both. The view has to reload to
    // learn of the new count.
    source.items = TestDataSource::range(2);
    view->reloadData();
    const auto data = ourItem();
    EXPECT_FALSE(drop(QPointF(1200, 150), *data));
    EXPECT_TRUE(delegate.moves.empty());
}

// One drag move gives one scroll step, the larger the nearer the pointer is to an edge: 15 at the
// edge, 10 at ten points in, none at thirty. The result is held between 0 and 11704 − 1300 =
// 10404, so from 5 a step of 15 to the left stops at 0.
struct AutoscrollCase {
    const char* name;
    double offset;
    double x; // in the strip, which stands 200 points into its window
    double offsetAfter;
};
// The content of 40 cards is 24 + 39 × 292 + 268 + 24 = 11704 wide; the
// largest offset is 11704 − 1300.
const AutoscrollCase kAutoscrollCases[] = {
    { "ten_points_from_the_left_edge", 500, 10, 490 },
    { "at_the_left_edge", 500, 0, 485 },
    { "ten_points_from_the_right_edge", 500, 1290, 510 },
    { "thirty_points_in_stays", 500, 30, 500 },
    { "middle_stays", 500, 650, 500 },
    { "clamped_at_the_start", 5, 0, 0 },
    { "clamped_at_the_end", 10404 - 5, 1300, 10404 },
};

// The strip stands 200 points into its window, so distances taken from the window's edge would
// give other offsets in the rows near the left side.
class CollectionViewAutoscrollTest : public CollectionViewDragTest,
                                     public testing::WithParamInterface<AutoscrollCase> { };

TEST_P(CollectionViewAutoscrollTest, ScrollsNearTheStripsOwnEdgesWithinTheContent)
{
    view->setContentOffset(QPointF(GetParam().offset, 0), Animated::no);
    const auto data = ourItem();
    // Qt routes drag moves to the widget that took the drag's entry.
    ASSERT_TRUE(dragEnter(QPointF(650, 150), *data));
    EXPECT_TRUE(dragMove(QPointF(GetParam().x, 150), *data));
    EXPECT_DOUBLE_EQ(view->scrollView().contentOffset().x(), GetParam().offsetAfter);
    // The cells of the new range are shown at once.
    const CollectionViewIndexRange range = view->contentLayout().indexesOfCells(view->scrollView().visibleRect());
    // The cells are kept in order of index, so the first and last keys are the two ends of what is
    // shown.
    EXPECT_EQ(view->visibleCells().begin()->first, range.first);
    EXPECT_EQ(view->visibleCells().rbegin()->first, range.last);
}

INSTANTIATE_TEST_SUITE_P(Points, CollectionViewAutoscrollTest, testing::ValuesIn(kAutoscrollCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
