/*
 * Checks handlers for wheel and button events that are tied to one view although the events enter
 * through the window. A monitor behind each handler starts when the pointer enters the view and
 * stops when it leaves or the view hides. The tests synthesise the crossing themselves with Enter
 * and Leave events, then send input to the window's handle.
 */
#include <TolvanUI/MouseEvents.h>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace TolvanUI {
namespace {

using Platform::Event;

// Two views side by side; only the left one watches the wheel.
class MouseEventsTest : public testing::Test {
protected:
    MouseEventsTest()
    {
        auto* layout = new QHBoxLayout(&m_window);
        m_left = new QWidget;
        m_right = new QWidget;
        m_left->setMinimumSize(100, 100);
        m_right->setMinimumSize(100, 100);
        layout->addWidget(m_left);
        layout->addWidget(m_right);
        m_window.show();
        // Input is sent to the native window handle, which exists only after the window has been
        // shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    void wheelOver(QWidget& view)
    {
        const QPointF position = view.mapTo(&m_window, view.rect().center());
        // An angle delta of 120 is one notch of an ordinary wheel; the pixel delta stays null, as
        // for a plain mouse.
        QWheelEvent wheel(position, m_window.mapToGlobal(position), {}, { 0, 120 }, Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window.windowHandle(), &wheel);
    }

    // What Qt sends a view as the pointer crosses its edge.
    static void cross(QWidget& view, QEvent::Type type)
    {
        if (type == QEvent::Enter) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(&view, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&view, &leave);
        }
    }

    QWidget m_window;
    QWidget* m_left {};
    QWidget* m_right {};
};

TEST_F(MouseEventsTest, TheWheelReachesTheHandlerOnlyWhileThePointerIsInside)
{
    int scrolls = 0;
    auto* events = onScrollWheel(*m_left, [&](const Event& event) {
        ++scrolls;
        EXPECT_EQ(event.angleDelta, QPoint(0, 120));
        return event;
    });
    wheelOver(*m_left);
    // The wheel was over the view, but no Enter had come, so the monitor was not yet running.
    EXPECT_EQ(scrolls, 0);
    cross(*m_left, QEvent::Enter);
    wheelOver(*m_left);
    EXPECT_EQ(scrolls, 1);
    cross(*m_left, QEvent::Leave);
    cross(*m_right, QEvent::Enter);
    wheelOver(*m_right);
    EXPECT_EQ(scrolls, 1);
    EXPECT_FALSE(events->monitor().isStarted());
}

TEST_F(MouseEventsTest, APressInsideCanBeSwallowed)
{
    int presses = 0;
    auto* events = onMouseDown(*m_left, MouseButton::Right, [&](const Event&) {
        ++presses;
        return std::nullopt;
    });
    cross(*m_left, QEvent::Enter);
    EXPECT_TRUE(events->monitor().isStarted());
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, m_left->geometry().center());
    QTest::mouseClick(m_window.windowHandle(), Qt::RightButton, {}, m_left->geometry().center());
    // Both clicks land on the left view; only the right button matches the one asked for.
    EXPECT_EQ(presses, 1);
    // Hiding the view is enough to stop the monitor; the test sends no Leave.
    m_left->hide();
    EXPECT_FALSE(events->monitor().isStarted());
}

} // namespace
} // namespace TolvanUI
