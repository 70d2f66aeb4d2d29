/*
 * Records a drag instead of running one, leaving the test to move and end it through moveTo and
 * drop.
 */
#include "FakeDragSource.h"

namespace Platform {

void FakeDragSource::beginDrag(QObject& source, std::unique_ptr<QMimeData> data, const QPixmap&, QPoint hotSpot,
    DragCallbacks callbacks)
{
    // Refused calls count too; while a drag runs, a second one changes nothing else and its data
    // is freed.
    ++m_beginCount;
    if (m_callbacks)
        return;
    m_source = &source;
    m_data = std::move(data);
    m_hotSpot = hotSpot;
    m_callbacks = std::move(callbacks);
}

void FakeDragSource::moveTo(QPoint globalPosition)
{
    if (m_callbacks && m_callbacks->moved)
        m_callbacks->moved(globalPosition);
}

void FakeDragSource::drop(QPoint globalPosition, Qt::DropAction operation)
{
    if (!m_callbacks)
        return;
    // Cleared first: the callback may begin the next drag.
    auto callbacks = std::move(*m_callbacks);
    // A moved-from optional still holds a value, so without this the next beginDrag would be
    // refused.
    m_callbacks.reset();
    if (callbacks.ended)
        callbacks.ended(globalPosition, operation);
}

} // namespace Platform
