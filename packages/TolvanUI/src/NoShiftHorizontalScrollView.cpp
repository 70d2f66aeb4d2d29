/*
 * Scrolls sideways with an ordinary vertical wheel by passing the base class a copy of the event
 * with its axes exchanged.
 */
#include <TolvanUI/NoShiftHorizontalScrollView.h>

#include <Platform/MainThreadCheck.h>

#include <QWheelEvent>

namespace TolvanUI {

namespace {

QPoint swapped(QPoint point) { return QPoint(point.y(), point.x()); }

} // namespace

NoShiftHorizontalScrollView::NoShiftHorizontalScrollView(QWidget* parent)
    : QScrollArea(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
}

void NoShiftHorizontalScrollView::wheelEvent(QWheelEvent* event)
{
    // An angle delta of (0, 120) becomes (120, 0); a sideways delta turns vertical in the same
    // way.
    QWheelEvent sideways(event->position(), event->globalPosition(), swapped(event->pixelDelta()),
        swapped(event->angleDelta()), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
        event->source(), event->pointingDevice());
    sideways.setTimestamp(event->timestamp());
    QScrollArea::wheelEvent(&sideways);
    // Qt looks at the original event, so the copy's answer is carried back.
    event->setAccepted(sideways.isAccepted());
}

} // namespace TolvanUI
