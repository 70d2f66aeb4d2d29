/*
 * Checks a scroll view that swaps the two axes of wheel movement, so a vertical wheel moves the
 * content sideways without Shift. Synthetic wheel events go to the viewport, and the tests read
 * the scroll bars' values or record the deltas a bar receives.
 */
#include <TolvanUI/NoShiftHorizontalScrollView.h>

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

// A wide and tall content, so either bar could move.
class NoShiftScrollTest : public testing::Test {
protected:
    NoShiftScrollTest()
    {
        m_view.resize(200, 100);
        auto* content = new QWidget;
        content->resize(2000, 1000);
        m_view.setWidget(content);
        // The bars are hidden but keep their ranges, so their values still tell how far the
        // content has moved.
        m_view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.show();
    }

    void wheel(QPoint pixelDelta, QPoint angleDelta)
    {
        const QPointF inside(50, 50);
        QWheelEvent event(inside, m_view.viewport()->mapToGlobal(inside), pixelDelta, angleDelta, Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view.viewport(), &event);
    }

    NoShiftHorizontalScrollView m_view;
};

TEST_F(NoShiftScrollTest, AVerticalWheelScrollsSideways)
{
    // Three notches of the wheel, down.
    wheel(QPoint(), QPoint(0, -360));
    // A negative delta increases a bar's value, so three notches down move the view to the right.
    EXPECT_GT(m_view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(m_view.verticalScrollBar()->value(), 0);
}

TEST_F(NoShiftScrollTest, ASidewaysMovementScrollsVertically)
{
    wheel(QPoint(), QPoint(-360, 0));
    EXPECT_EQ(m_view.horizontalScrollBar()->value(), 0);
    EXPECT_GT(m_view.verticalScrollBar()->value(), 0);
}

// Keeps the deltas of the wheel events a scroll bar receives.
class WheelRecorder : public QObject {
public:
    QList<std::pair<QPoint, QPoint>> deltas; // pixel, angle

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            deltas.append({ wheel->pixelDelta(), wheel->angleDelta() });
        }
        // Returning false lets the event carry on to the scroll bar.
        return false;
    }
};

TEST_F(NoShiftScrollTest, SwapsPixelAndAngleDeltasAlike)
{
    WheelRecorder recorder;
    // After the swap the larger part of the movement is horizontal, so the event goes to the
    // horizontal bar.
    m_view.horizontalScrollBar()->installEventFilter(&recorder);
    // A touchpad: 30 pixels down, 2 pixels right.
    wheel(QPoint(2, -30), QPoint(16, -240));
    ASSERT_EQ(recorder.deltas.size(), 1);
    // The parts change places and keep their signs: (2, -30) becomes (-30, 2), and the angle
    // follows the same rule.
    EXPECT_EQ(recorder.deltas[0].first, QPoint(-30, 2));
    EXPECT_EQ(recorder.deltas[0].second, QPoint(-240, 16));
}

} // namespace
