/*
 * Tests a scroll view that moves a document widget under a clip to follow a horizontal offset.
 * Offsets set by code are taken as given, even outside the document, while the wheel won't push
 * past its ends. An animated move runs on a manual timebase and calls its completion with true on
 * arrival or false when a later move, a wheel or a press cuts it short. The fixture logs reported
 * offsets and completions, so tests can compare whole sequences and not just the final position.
 */
#include <TolvanUI/CollectionViewScrollView.h>

#include <ManualAnimationTimebase.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace TolvanUI;

namespace {

// Records the presses that reach it, as the strip will.
class PressRecorder : public QWidget {
public:
    int presses { 0 };

protected:
    // Accepting ends Qt's walk up the parents here, so a press that climbs from a child is counted
    // once.
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// A 600 × 300 scroll view over a 3000 × 300 document, on the manual clock,
// logging every reported offset and every completion.
class CollectionViewScrollViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(600, 300);
        scrollView->setGeometry(0, 0, 600, 300);
        scrollView->setDocumentSize(QSizeF(3000, 300));
        scrollView->setOnScroll([this](double x) { reported.push_back(x); });
    }

    // Logs the name with the outcome, such as move:true. The name is captured by value because the
    // callback is used after this call returns.
    CollectionViewScrollView::Completion completion(const std::string& name)
    {
        return [this, name](bool finished) { completions.push_back(name + (finished ? ":true" : ":false")); };
    }

    // Goes straight to the scroll view. Leaving out pixelDelta gives a plain notched wheel; a
    // device with finer steps fills in both.
    void wheel(QPoint angleDelta, QPoint pixelDelta = {})
    {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(scrollView, &event);
    }

    // Where a content x shows inside the clip.
    int clipX(QWidget* child) const { return child->mapTo(scrollView->clipView(), QPoint(0, 0)).x(); }

    // Declared before owner, so it outlives the scroll view whose animations it drives.
    Platform::ManualAnimationTimebase timebase;
    PressRecorder owner;
    // Belongs to owner through Qt's parent link. A test may delete it early, as a deleted child
    // takes itself off its parent.
    CollectionViewScrollView* scrollView = new CollectionViewScrollView(&owner);
    std::vector<double> reported;
    std::vector<std::string> completions;
};

TEST_F(CollectionViewScrollViewTest, OffsetsAreNeverClampedAndMoveTheDocument)
{
    QWidget* cell = new QWidget(scrollView->documentView());
    // A child's geometry is in the document view's own coordinates, so a content rectangle has to
    // go through documentRect first.
    cell->setGeometry(scrollView->documentRect(QRectF(24, 8, 268, 268)));

    scrollView->setContentOffset(QPointF(-50, 0), Animated::no);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(-50, 0));
    EXPECT_EQ(clipX(cell), 24 + 50);
    scrollView->setContentOffset(QPointF(5000, 0), Animated::no);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(5000, 0)) << "past the 3000-wide document";
    EXPECT_EQ(clipX(cell), 24 - 5000);
    EXPECT_EQ(scrollView->visibleRect(), QRectF(5000, 0, 600, 300));
}

// Setting 100 twice reports it once. The silenced 200 isn't made up for afterwards: the next
// change reports just 300. Both setters work on the same position, so contentOffset reads 300 in
// the end.
TEST_F(CollectionViewScrollViewTest, ReportsEveryBoundsChangeUnlessSilenced)
{
    scrollView->setContentOffset(QPointF(100, 0), Animated::no);
    scrollView->setContentOffset(QPointF(100, 0), Animated::no);
    scrollView->setShouldSilenceScrollingEvents(true);
    scrollView->setBoundsOrigin(QPointF(200, 0));
    scrollView->setShouldSilenceScrollingEvents(false);
    scrollView->setBoundsOrigin(QPointF(300, 0));
    EXPECT_EQ(reported, std::vector<double>({ 100, 300 })) << "no report for an unchanged or silenced origin";
    EXPECT_EQ(scrollView->contentOffset(), QPointF(300, 0));
}

// An advance is one frame here, so two of them give two reports, 500 and 1000, and the starting 0
// isn't among them. The completion comes with the frame that reaches the target, not before.
TEST_F(CollectionViewScrollViewTest, TheFirstAnimatedMoveLastsAQuarterSecondAndReportsEachFrame)
{
    scrollView->setContentOffset(QPointF(1000, 0), Animated::yes, completion("move"));
    timebase.advance(0.125);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(500, 0)) << "half way at half time";
    EXPECT_TRUE(completions.empty());
    timebase.advance(0.125);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(1000, 0));
    EXPECT_EQ(completions, std::vector<std::string>({ "move:true" }));
    EXPECT_EQ(reported, std::vector<double>({ 500, 1000 }));
    EXPECT_FALSE(scrollView->isAnimatingOffset());
}

// How long a move lasts depends on the time since the one before. After just 0.05 s the second
// isn't spread over several frames and reaches 1500 in one sixtieth of a second. The first hears
// false during the second call, before time goes on.
TEST_F(CollectionViewScrollViewTest, AMoveSoonAfterAnotherCutsItShortAndLandsOnTheNextFrame)
{
    scrollView->setContentOffset(QPointF(1000, 0), Animated::yes, completion("first"));
    timebase.advance(0.05);
    const QPointF between = scrollView->contentOffset();
    scrollView->setContentOffset(QPointF(1500, 0), Animated::yes, completion("second"));
    EXPECT_EQ(completions, std::vector<std::string>({ "first:false" }));
    timebase.advance(1.0 / 60.0);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(1500, 0));
    EXPECT_EQ(completions, std::vector<std::string>({ "first:false", "second:true" }));
    EXPECT_GT(between.x(), 0);
}

// Started 0.2 s after the first, the second move lasts 0.2 s. It sets out from wherever the first
// had got to, so start is read from the view, and half way is the mean of start and 2000.
TEST_F(CollectionViewScrollViewTest, AMoveAfterAPauseLastsThePause)
{
    scrollView->setContentOffset(QPointF(1000, 0), Animated::yes, completion("first"));
    timebase.advance(0.2);
    const QPointF start = scrollView->contentOffset();
    scrollView->setContentOffset(QPointF(2000, 0), Animated::yes, completion("second"));
    timebase.advance(0.1);
    EXPECT_EQ(scrollView->contentOffset(), (start + QPointF(2000, 0)) / 2) << "half way after half of 0.2 s";
    timebase.advance(0.1);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(2000, 0));
    EXPECT_EQ(completions, std::vector<std::string>({ "first:false", "second:true" }));
}

// No frame runs in this test: the completion comes during the call itself, so a caller that waits
// for it isn't left waiting when there is no distance to cover.
TEST_F(CollectionViewScrollViewTest, AnAnimatedMoveToTheCurrentOffsetCompletesAtOnce)
{
    scrollView->setContentOffset(QPointF(0, 0), Animated::yes, completion("none"));
    EXPECT_EQ(completions, std::vector<std::string>({ "none:true" }));
    EXPECT_FALSE(scrollView->isAnimatingOffset());
    EXPECT_TRUE(reported.empty());
}

TEST_F(CollectionViewScrollViewTest, AWheelStopsTheAnimationWhereItIs)
{
    scrollView->setContentOffset(QPointF(1000, 0), Animated::yes, completion("move"));
    timebase.advance(0.125);
    wheel(QPoint(0, -120));
    EXPECT_EQ(completions, std::vector<std::string>({ "move:false" }));
    EXPECT_FALSE(scrollView->isAnimatingOffset());
    // Read after the wheel, since the notch may move the offset too. Thirty more frames must then
    // leave it alone.
    const QPointF stopped = scrollView->contentOffset();
    timebase.runFrames(30);
    EXPECT_EQ(scrollView->contentOffset(), stopped);
}

// The press is sent to a cell inside the document, not to the scroll view. A plain QWidget ignores
// a press, so Qt offers it to one parent after another; the animation has to stop on the way
// without the press being used up.
TEST_F(CollectionViewScrollViewTest, APressStopsTheAnimationAndGoesOnToTheOwner)
{
    QWidget* cell = new QWidget(scrollView->documentView());
    cell->setGeometry(scrollView->documentRect(QRectF(24, 8, 268, 268)));
    owner.show();
    scrollView->setContentOffset(QPointF(1000, 0), Animated::yes, completion("move"));
    timebase.advance(0.01);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), cell->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &press);
    EXPECT_EQ(completions, std::vector<std::string>({ "move:false" }));
    EXPECT_EQ(owner.presses, 1);
}

// Nobody is told of the end, not even with false. No link may stay on the timebase either, or a
// later frame would call into a deleted view.
TEST_F(CollectionViewScrollViewTest, DestroyingTheViewDropsItsAnimationWithoutCompletingIt)
{
    scrollView->setContentOffset(QPointF(1000, 0), Animated::yes, completion("move"));
    timebase.advance(0.05);
    delete scrollView;
    timebase.runFrames(30);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(timebase.runningLinkCount(), 0);
}

// One wheel event from the offset start. An empty pixelDelta leaves the notch to decide, and
// expectedX is where the view must stand afterwards.
struct WheelCase {
    const char* name;
    QPointF start;
    QPoint angleDelta;
    QPoint pixelDelta;
    double expectedX;
};

// One notch is three lines of 20 pixels; the document is 3000 wide in a
// 600-wide view, so offsets run from 0 to 2400.
const WheelCase kWheelCases[] = {
    { "notch_down_scrolls_right", { 100, 0 }, { 0, -120 }, {}, 160 },
    { "notch_up_scrolls_left", { 100, 0 }, { 0, 120 }, {}, 40 },
    { "pixels_down_scroll_right", { 100, 0 }, { 0, -120 }, { 0, -30 }, 130 },
    { "a_sideways_wheel_does_not_scroll", { 100, 0 }, { -120, 0 }, {}, 100 },
    { "stops_at_the_start", { 10, 0 }, { 0, 120 }, {}, 0 },
    { "stops_at_the_end", { 2390, 0 }, { 0, -120 }, {}, 2400 },
    { "an_offset_past_the_end_is_not_pushed_further", { 2500, 0 }, { 0, -120 }, {}, 2500 },
    { "an_offset_past_the_end_comes_back", { 2500, 0 }, { 0, 120 }, {}, 2440 },
};

class CollectionViewScrollViewWheelTest : public CollectionViewScrollViewTest,
                                          public testing::WithParamInterface<WheelCase> {};

// The end stops outward scrolling: 2390 + 60 gives 2400. From 2500 a notch outward changes
// nothing, not even back to 2400, and a notch inward gives 2440, which is still past the end. A
// pixel delta takes the place of the notch, so 100 becomes 130 and not 160.
TEST_P(CollectionViewScrollViewWheelTest, ScrollsSideways)
{
    const WheelCase& test = GetParam();
    scrollView->setContentOffset(test.start, Animated::no);
    // Setting the start was reported as well; clearing leaves just what the wheel reports.
    reported.clear();
    wheel(test.angleDelta, test.pixelDelta);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(test.expectedX, 0));
    if (test.expectedX != test.start.x()) {
        EXPECT_EQ(reported, std::vector<double>({ test.expectedX }));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewScrollViewWheelTest, testing::ValuesIn(kWheelCases),
    [](const auto& row) { return std::string(row.param.name); });

// A hundred thousand cards run past any widget's width: a card placed far
// out, and one placed before the document's window moved, both show where
// their content coordinates say.
TEST_F(CollectionViewScrollViewTest, CellsFarOutShowWhereTheirContentSays)
{
    // This is 32,396,760, beyond QWIDGETSIZE_MAX (16,777,215), so one widget can't span the
    // content and the document view covers a stretch of it that moves with the offset.
    const double far = 324.0 * 99990;
    scrollView->setDocumentSize(QSizeF(324.0 * 100000 + 24, 300));
    QWidget* first = new QWidget(scrollView->documentView());
    first->setGeometry(scrollView->documentRect(QRectF(24, 8, 300, 300)));

    scrollView->setContentOffset(QPointF(far, 0), Animated::no);
    QWidget* last = new QWidget(scrollView->documentView());
    // Asked for after the scroll, because the result depends on where that stretch lies now.
    // contentPoint must turn the widget's position back into far + 24.
    last->setGeometry(scrollView->documentRect(QRectF(far + 24, 8, 300, 300)));
    EXPECT_EQ(clipX(last), 24);
    EXPECT_EQ(scrollView->contentPoint(last->pos()), QPointF(far + 24, 8));
    EXPECT_LE(scrollView->documentView()->width(), QWIDGETSIZE_MAX);

    // Going back moves the stretch again. Both cards were placed while it lay elsewhere or before
    // it first moved, and both must still show at their content x less the offset.
    scrollView->setContentOffset(QPointF(0, 0), Animated::no);
    EXPECT_EQ(clipX(first), 24);
    EXPECT_EQ(clipX(last), static_cast<int>(far) + 24);
}

} // namespace
