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
    EXPECT_GT(m_view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(m_view.verticalScrollBar()->value(), 0);
}

TEST_F(NoShiftScrollTest, ASidewaysMovementScrollsVertically)
{
    wheel(QPoint(), QPoint(-360, 0));
    EXPECT_EQ(m_view.horizontalScrollBar()->value(), 0);
    EXPECT_GT(m_view.verticalScrollBar()->value(), 0);
}

TEST_F(NoShiftScrollTest, SwapsPixelDeltasToo)
{
    // A touchpad sends pixel deltas; scrolling 30 pixels down moves 30 sideways.
    const int before = m_view.horizontalScrollBar()->value();
    wheel(QPoint(0, -30), QPoint(0, -30));
    EXPECT_NE(m_view.horizontalScrollBar()->value(), before);
    EXPECT_EQ(m_view.verticalScrollBar()->value(), 0);
}

} // namespace
