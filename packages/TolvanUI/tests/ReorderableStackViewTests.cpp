/*
 * Takes a reorderable row through whole drags: mouse events start a drag, hand-built drag events
 * carry it over the row, and the fake source tells the stack how it ended. The stack is both
 * source and destination, so a test presses first, sends an enter event before any move, and ends
 * the drag through the source. The callbacks write to one log, which is compared together with the
 * order of the views. Animations advance when the test moves the clock, so frames can be checked
 * on the way.
 */
#include <TolvanUI/ReorderableStackView.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AnchorLayout.h>
#include <Platform/AnimatedProperties.h>

#include <FakeDragSource.h>
#include <ManualAnimationTimebase.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace TolvanUI;

namespace {

// A shown window holding a reorderable row of three 60 × 30 labels A, B and
// C, 10 apart: A spans x 0–60 (middle 30), B 70–130 (100), C 140–200 (170).
// Drags run on the fake source and synthetic drag events; the frame clock is
// the test's.
class ReorderableStackViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto source = std::make_unique<Platform::FakeDragSource>();
        // Taken before the move below hands the source to the stack. The tests steer the drag
        // through this pointer, which does not own the source.
        drag = source.get();
        stack = new ReorderableStackView(&window, std::move(source));
        stack->setSpacing(10);
        for (const char* name : { "A", "B", "C" }) {
            auto* label = new QLabel(QString::fromLatin1(name));
            label->setObjectName(QString::fromLatin1(name));
            stack->addArrangedSubview(label);
            activate([&] { return XXLayoutAnchorProvider(label).size(60, 30); });
        }
        // The width is exactly three labels of 60 and two gaps of 10, so no space is left over to
        // stretch a label or shift the middles the tests count on.
        stack->setGeometry(0, 0, 200, 30);
        window.resize(300, 100);
        window.show();
        // Places the labels at once instead of waiting for the event loop; the presses and hit
        // tests need their final frames.
        layOutNow(*stack);

        stack->setOnBeginMoving([this](int index) -> std::optional<QImage> {
            calls.push_back("begin " + std::to_string(index));
            // The call is logged before the refusal, so a refused drag still leaves a "begin"
            // entry.
            if (refuse)
                return std::nullopt;
            QImage image(60, 30, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        });
        stack->setOnCommitMoving([this](int from, int to) {
            calls.push_back("commit " + std::to_string(from) + " " + std::to_string(to));
        });
        stack->setOnCancelMoving([this](int from) { calls.push_back("cancel " + std::to_string(from)); });
    }

    QString order() const
    {
        // Reads the stack's list, not the positions on screen, so it shows a new order even while
        // the views are still moving.
        QString names;
        for (QWidget* view : stack->arrangedSubviews())
            names += view->objectName();
        return names;
    }

    QWidget* view(const char* name) const { return stack->findChild<QWidget*>(QString::fromLatin1(name)); }

    // The pointer goes down at x and moves to each of `moves`, all at the
    // row's mid-height; the press lands on the label under it, as a real one.
    void press(int x, const std::vector<int>& moves)
    {
        // Sent to the window, not to a widget, so Qt itself picks the label under the point; that
        // is why x is mapped from the stack to the window. No release follows: the drag is ended
        // through the fake source.
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, stack->mapTo(&window, QPoint(x, 15)));
        for (int to : moves)
            QTest::mouseMove(window.windowHandle(), stack->mapTo(&window, QPoint(to, 15)));
    }

    // What the drag's destination hears while the pointer crosses the row.
    bool dragOver(const std::vector<int>& xs)
    {
        bool accepted = true;
        // The first x is sent as an enter event and the rest as moves, the order in which Qt
        // delivers them. The result is true when each event was accepted as a move, although a
        // copy was offered too.
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const QPoint at(xs[i], 15);
            if (i == 0) {
                QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
                QApplication::sendEvent(stack, &enter);
                accepted = accepted && enter.isAccepted() && enter.dropAction() == Qt::MoveAction;
            } else {
                QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
                QApplication::sendEvent(stack, &move);
                accepted = accepted && move.isAccepted() && move.dropAction() == Qt::MoveAction;
            }
            // The others make room over their short animation.
            timebase.runUntilIdle();
        }
        return accepted;
    }

    void dropAt(int x)
    {
        // The destination gets its drop event first, and the source then learns the action the
        // destination chose, as in a real drag. The assertion returns from this helper alone, so
        // after a failure the source hears nothing and the caller goes on.
        QDropEvent drop(QPointF(x, 15), Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(stack, &drop);
        ASSERT_TRUE(drop.isAccepted());
        drag->drop(stack->mapToGlobal(QPoint(x, 15)), drop.dropAction());
    }

    void leaveAndCancel()
    {
        // The leave event comes before the source's cancel. The point (400, 200) lies outside both
        // the stack and the 300 × 100 window.
        QDragLeaveEvent leave;
        QApplication::sendEvent(stack, &leave);
        drag->cancel(stack->mapToGlobal(QPoint(400, 200)));
    }

    // Declared before the window, so it is destroyed after the window and the views in it.
    Platform::ManualAnimationTimebase timebase;
    QWidget window;
    Platform::FakeDragSource* drag = nullptr;
    ReorderableStackView* stack = nullptr;
    bool refuse = false;
    // One log for all three callbacks, so their order and number are checked along with their
    // arguments.
    std::vector<std::string> calls;
};

// cancelOver differs from leaveAndCancel in that the stack gets no leave event before the source
// cancels.
enum class Ending { drop, leaveAndCancel, cancelOver };

struct DragCase {
    const char* name;
    int pressX;
    std::vector<int> overXs; // the destination's updates; the last is where a drop lands
    Ending ending;
    std::vector<std::string> calls;
    const char* order;
};

// A view changes places when the pointer passes a neighbour's middle, not its edge. With A
// dragged, 90 is inside B but short of its middle at 100, so nothing moves; 110 is past it and
// gives BAC. B then spans 0–60, so going back to 20 passes its middle at 30 and restores ABC. That
// drop ends at the index it began with and is reported as a cancel.
const DragCase kDragCases[] = {
    { "left_of_neighbours_middle_keeps_the_order", 30, { 35, 90 }, Ending::drop, { "begin 0", "cancel 0" }, "ABC" },
    { "past_neighbours_middle_moves_right", 30, { 35, 110 }, Ending::drop, { "begin 0", "commit 0 1" }, "BAC" },
    { "past_the_last_middle_moves_to_the_end", 30, { 35, 110, 180 }, Ending::drop, { "begin 0", "commit 0 2" }, "BCA" },
    { "jumping_over_two_at_once", 30, { 35, 180 }, Ending::drop, { "begin 0", "commit 0 2" }, "BCA" },
    { "last_moves_to_the_front", 170, { 165, 20 }, Ending::drop, { "begin 2", "commit 2 0" }, "CAB" },
    { "middle_moves_left_only_past_the_middle", 100, { 95, 40 }, Ending::drop, { "begin 1", "cancel 1" }, "ABC" },
    { "middle_moves_left", 100, { 95, 20 }, Ending::drop, { "begin 1", "commit 1 0" }, "BAC" },
    { "dropped_back_where_it_started", 30, { 35, 110, 20 }, Ending::drop, { "begin 0", "cancel 0" }, "ABC" },
    { "over_the_gap_keeps_the_order", 30, { 35, 65 }, Ending::drop, { "begin 0", "cancel 0" }, "ABC" },
    // The order the drag reached stays; only the owner hears it was given up.
    { "leaving_the_view_keeps_the_reached_order", 30, { 35, 110 }, Ending::leaveAndCancel, { "begin 0", "cancel 0" }, "BAC" },
    { "cancelled_over_the_view", 170, { 165, 90 }, Ending::cancelOver, { "begin 2", "cancel 2" }, "ACB" },
};

class ReorderableStackDragTest : public ReorderableStackViewTest, public testing::WithParamInterface<DragCase> {};

TEST_P(ReorderableStackDragTest, ReordersLiveAndReportsOnce)
{
    const DragCase& row = GetParam();
    // Five points are enough to start a drag; the start cases below show that three suffice and
    // two do not.
    press(row.pressX, { row.pressX + 5 });
    ASSERT_TRUE(drag->isDragging());
    // Kept now, because draggingView() is null once the drag has ended and the view's alpha still
    // has to be checked then.
    QWidget* dragged = stack->draggingView();
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(Platform::alpha(*dragged), 0.0) << "the view leaves its place while its image travels";

    EXPECT_TRUE(dragOver(row.overXs));
    switch (row.ending) {
    case Ending::drop: dropAt(row.overXs.back()); break;
    case Ending::leaveAndCancel: leaveAndCancel(); break;
    case Ending::cancelOver: drag->cancel(stack->mapToGlobal(QPoint(row.overXs.back(), 15))); break;
    }

    // The whole log is compared, so a second ending or a commit for each intermediate step would
    // fail here.
    EXPECT_EQ(calls, row.calls);
    EXPECT_EQ(order(), QString::fromLatin1(row.order));
    EXPECT_EQ(Platform::alpha(*dragged), 1.0);
    EXPECT_EQ(dragged->graphicsEffect(), nullptr);
    EXPECT_EQ(stack->draggingView(), nullptr);
    EXPECT_EQ(stack->initialIndex(), std::nullopt);
    // Every view stands at its place in the order reached.
    int x = 0;
    for (QWidget* view : stack->arrangedSubviews()) {
        EXPECT_EQ(view->geometry(), QRect(x, 0, 60, 30)) << view->objectName().toStdString();
        // A width of 60 plus the spacing of 10 puts the frames at 0, 70 and 140, whichever label
        // stands there.
        x += 70;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReorderableStackDragTest, testing::ValuesIn(kDragCases),
    [](const auto& row) { return std::string(row.param.name); });

struct StartCase {
    const char* name;
    int pressX;
    std::vector<int> moves;
    bool refuse;
    std::vector<std::string> calls;
    // Counts the drags the source really began. It can be lower than the number of "begin"
    // entries, since a refusal is logged without starting one.
    int drags;
};

// The third row jumps from A straight to x 100, over B's middle, yet index 0 is asked for. The
// fourth presses at 65, between A's end at 60 and B's start at 70, so no distance starts a drag.
const StartCase kStartCases[] = {
    { "two_points_start_nothing", 30, { 32 }, false, {}, 0 },
    { "three_points_start_a_drag", 30, { 32, 33 }, false, { "begin 0" }, 1 },
    { "the_press_decides_which_view_moves", 30, { 100 }, false, { "begin 0" }, 1 },
    { "a_press_in_the_gap_never_starts", 65, { 100, 180, 250 }, false, {}, 0 },
    // A refused drag leaves the press, so each further move asks again.
    { "a_refused_drag_never_starts", 30, { 40, 50 }, true, { "begin 0", "begin 0" }, 0 },
};

class ReorderableStackStartTest : public ReorderableStackViewTest, public testing::WithParamInterface<StartCase> {};

TEST_P(ReorderableStackStartTest, StartsOnlyPastTheThresholdFromAViewWithAnImage)
{
    const StartCase& row = GetParam();
    // Has to be set before the press, because the begin callback reads it while the moves are
    // being delivered.
    refuse = row.refuse;
    press(row.pressX, row.moves);
    EXPECT_EQ(calls, row.calls);
    EXPECT_EQ(drag->beginCount(), row.drags);
    EXPECT_EQ(stack->draggingView() != nullptr, row.drags > 0);
    // No destination events are sent here, so the order stays ABC and at most the dragged view is
    // transparent.
    for (QWidget* view : stack->arrangedSubviews())
        EXPECT_EQ(Platform::alpha(*view), row.drags > 0 && view == stack->draggingView() ? 0.0 : 1.0);
    EXPECT_EQ(order(), QStringLiteral("ABC"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReorderableStackStartTest, testing::ValuesIn(kStartCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ReorderableStackViewTest, TheDragCarriesAnEmptyTextAndTheImageOverTheViewsFrame)
{
    press(20, { 26 });
    ASSERT_TRUE(drag->isDragging());
    EXPECT_EQ(drag->source(), stack);
    ASSERT_NE(drag->mimeData(), nullptr);
    EXPECT_TRUE(drag->mimeData()->hasText());
    EXPECT_EQ(drag->mimeData()->text(), QString());
    // The drag starts at the move to 26, not at the press at 20. A's frame begins at x 0, so a hot
    // spot of 26 puts the image's left edge exactly on it.
    EXPECT_EQ(drag->hotSpot(), QPoint(26, 15)) << "the image starts where the view stands";
    drag->cancel({});
}

TEST_F(ReorderableStackViewTest, TheOthersMakeRoomOverAShortEaseOut)
{
    press(30, { 35 });
    // Sent by hand because dragOver() would run the animation to its end, and the frames in
    // between are what is tested.
    QDragEnterEvent enter(QPoint(110, 15), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
    QApplication::sendEvent(stack, &enter);
    // The list is reordered at once, while the frames follow with the clock.
    ASSERT_EQ(order(), QStringLiteral("BAC"));
    QWidget* b = view("B");
    EXPECT_EQ(b->x(), 70) << "nothing jumps before the first frame";

    std::vector<int> xs;
    // The steps add up to 0.16 s, just past the duration of 0.15 s, so the last frame must stand
    // at the target.
    for (double step : { 0.05, 0.05, 0.06 }) {
        timebase.advance(step);
        xs.push_back(b->x());
    }
    EXPECT_GT(xs[0], xs[1]);
    EXPECT_GT(xs[1], xs[2]);
    // A linear move would have covered a third of the 70 points after 0.05 s and stand at 47;
    // easing out must already be further left.
    EXPECT_LT(xs[0], 70 - 70 / 3) << "easeOut runs ahead of a linear move";
    EXPECT_EQ(xs[2], 0) << "done after 0.15 s";
    EXPECT_EQ(timebase.runningLinkCount(), 0);

    // Qt's own layout pass afterwards places nothing elsewhere.
    QApplication::processEvents();
    EXPECT_EQ(b->geometry(), QRect(0, 0, 60, 30));
    drag->cancel({});
}

TEST_F(ReorderableStackViewTest, ForeignDragsAreRefused)
{
    // Text alone is not enough: the event is refused because the stack has no drag of its own
    // running.
    QMimeData text;
    text.setText(QStringLiteral("x"));
    QDragEnterEvent withoutOwnDrag(QPoint(30, 15), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(stack, &withoutOwnDrag);
    EXPECT_FALSE(withoutOwnDrag.isAccepted());

    // Now a drag of the stack's own is running, so the image data is what gets the second event
    // refused. Its x of 110 would otherwise have moved A past B.
    press(30, { 35 });
    QMimeData image;
    image.setImageData(QImage(1, 1, QImage::Format_RGB32));
    QDragEnterEvent notText(QPoint(110, 15), Qt::CopyAction, &image, Qt::LeftButton, {});
    QApplication::sendEvent(stack, &notText);
    EXPECT_FALSE(notText.isAccepted());
    EXPECT_EQ(order(), QStringLiteral("ABC"));
    drag->cancel({});
}

TEST_F(ReorderableStackViewTest, ACopyTakenElsewhereCountsAsACancel)
{
    press(30, { 35 });
    dragOver({ 110 });
    // The stack gets no drop event, as when another target takes the data. The source reports a
    // copy, not a move, so the owner hears a cancel although the row was reordered on the way.
    drag->drop({}, Qt::CopyAction);
    EXPECT_EQ(calls, (std::vector<std::string> { "begin 0", "cancel 0" }));
}

TEST_F(ReorderableStackViewTest, WheelEventsAreSwallowedOnlyDuringADrag)
{
    // Builds a new event for each call, since the accepted flag is stored in the event.
    auto wheelAccepted = [this] {
        QWheelEvent wheel(QPointF(30, 15), stack->mapToGlobal(QPointF(30, 15)), QPoint(), QPoint(0, 120), Qt::NoButton, {},
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(stack, &wheel);
        // An ignored wheel event goes on to the enclosing scroll view.
        return wheel.isAccepted();
    };
    EXPECT_FALSE(wheelAccepted());
    press(30, { 35 });
    EXPECT_TRUE(wheelAccepted());
    drag->cancel({});
    EXPECT_FALSE(wheelAccepted());
}

TEST_F(ReorderableStackViewTest, HitTestingFindsTheFirstFrameHoldingThePoint)
{
    using Hit = std::optional<ReorderableStackView::ArrangedView>;
    EXPECT_EQ(stack->arrangedSubview(QPointF(0, 0)), (Hit { { view("A"), 0 } }));
    // Half a point before C's frame. Rounded to whole points it would become 140 and hit C, so the
    // test needs the fraction kept.
    EXPECT_EQ(stack->arrangedSubview(QPointF(139.5, 15)), std::nullopt);
    EXPECT_EQ(stack->arrangedSubview(QPointF(199, 29)), (Hit { { view("C"), 2 } }));
    view("B")->hide();
    // Closes the gap left by B: C moves from 140 to 70, which puts x 100 inside it. Its index
    // stays 2 because B is still in the list.
    layOutNow(*stack);
    EXPECT_EQ(stack->arrangedSubview(QPointF(100, 15)), (Hit { { view("C"), 2 } }))
        << "a hidden view is not there to be dragged, and the index counts it";
    EXPECT_EQ(stack->destinationIndex(0, QPointF(300, 15)), 0) << "over nothing the view stays";
}

} // namespace
