#pragma once

#include <Platform/DragSession.h>

#include <QMimeData>
#include <QPointer>

#include <optional>

namespace Platform {

// A drag source that tests drive: beginDrag returns at once and keeps the
// drag; moveTo and drop then play the pointer's part. Main thread only. One
// drag at a time; beginning another while one runs is a test error and is
// reported by isDragging staying true and beginCount counting it.
class FakeDragSource final : public DragSource {
public:
    // DragSource
    void beginDrag(QObject& source, std::unique_ptr<QMimeData> data, const QPixmap& image, QPoint hotSpot,
        DragCallbacks callbacks) override;

    bool isDragging() const { return m_callbacks.has_value(); }
    int beginCount() const { return m_beginCount; }
    const QMimeData* mimeData() const { return m_data.get(); }
    QObject* source() const { return m_source; }
    QPoint hotSpot() const { return m_hotSpot; }

    // Reports a pointer move to the running drag.
    void moveTo(QPoint globalPosition);
    // Ends the running drag with the operation the target took.
    void drop(QPoint globalPosition, Qt::DropAction operation);
    void cancel(QPoint globalPosition) { drop(globalPosition, Qt::IgnoreAction); }

private:
    std::optional<DragCallbacks> m_callbacks;
    std::unique_ptr<QMimeData> m_data;
    QPointer<QObject> m_source;
    QPoint m_hotSpot;
    int m_beginCount { 0 };
};

} // namespace Platform
