/*
 * Runs mouse handlers while the pointer is over a given widget. The factory functions pair a
 * handler with one event mask in a LocalEventsMonitor, and a MouseEvents owned by the view starts
 * it when the pointer enters and stops it when the pointer leaves or the view hides.
 */
#include <TolvanUI/MouseEvents.h>

#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QWidget>

namespace TolvanUI {

namespace EventMask = Platform::EventMask;

MouseEvents::MouseEvents(QWidget& view, std::unique_ptr<LocalEventsMonitor> monitor)
    : QObject(&view)
    , m_monitor(std::move(monitor))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    view.installEventFilter(this);
    // With the pointer already inside there may be no Enter event to wait for, so the monitor
    // starts at once.
    if (view.isVisible() && view.underMouse())
        m_monitor->start();
}

bool MouseEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        m_monitor->start();
        break;
    case QEvent::Leave:
    case QEvent::Hide:
        m_monitor->stop();
        break;
    default:
        break;
    }
    // The event is only observed, so the view still handles it.
    return false;
}

namespace {

MouseEvents* attach(QWidget& view, std::uint64_t mask, LocalEventsMonitor::Handler handler)
{
    return new MouseEvents(view, std::make_unique<LocalEventsMonitor>(mask, std::move(handler)));
}

} // namespace

MouseEvents* onMouseDown(QWidget& view, MouseButton button, LocalEventsMonitor::Handler handler)
{
    // A button other than Left selects the right-button mask.
    return attach(view, button == MouseButton::Left ? EventMask::kLeftMouseDown : EventMask::kRightMouseDown,
        std::move(handler));
}

MouseEvents* onMouseUp(QWidget& view, MouseButton button, LocalEventsMonitor::Handler handler)
{
    return attach(view, button == MouseButton::Left ? EventMask::kLeftMouseUp : EventMask::kRightMouseUp,
        std::move(handler));
}

MouseEvents* onScrollWheel(QWidget& view, LocalEventsMonitor::Handler handler)
{
    return attach(view, EventMask::kScrollWheel, std::move(handler));
}

} // namespace TolvanUI
