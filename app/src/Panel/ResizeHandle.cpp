/*
 * Turns left-button drags into proposed window sizes and a double click into a size reset. A press
 * records the start, moves are measured against it, and the release clears it.
 */
#include <TolvanApp/Panel/ResizeHandle.h>

#include <QMouseEvent>

namespace Tolvan {

ResizeHandle::ResizeHandle(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::SizeVerCursor);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ResizeHandle::begin(const QMouseEvent& event, int clickCount)
{
    m_clickCount = clickCount;
    m_initialLocation = event.globalPosition().toPoint();
    m_initialWindowSize = window() ? std::optional(window()->size()) : std::nullopt;
}

void ResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    begin(*event, 1);
}

// Qt reports the second press of a double click as its own event.
void ResizeHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    begin(*event, kSizeResetClickCount);
    if (onResetSize)
        onResetSize();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_initialLocation || !m_initialWindowSize)
        return QWidget::mouseMoveEvent(event);
    // Screen y grows downwards, so moving up is positive: pressed at 700 and now at 650, a
    // 300-high window is proposed as 350. Positions are global because the handle itself moves
    // with the window's top edge.
    const int rise = m_initialLocation->y() - event->globalPosition().toPoint().y();
    if (onLiveResize)
        onLiveResize(QSize(m_initialWindowSize->width(), m_initialWindowSize->height() + rise));
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_initialLocation)
        return QWidget::mouseReleaseEvent(event);
    m_initialLocation.reset();
    m_initialWindowSize.reset();
    // After a double click the count equals kSizeResetClickCount, so its release does not end a
    // resize on top of the reset.
    if (m_clickCount < kSizeResetClickCount && onEndResize)
        onEndResize();
}

} // namespace Tolvan
