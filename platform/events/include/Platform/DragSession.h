#pragma once

#include <QPixmap>
#include <QPoint>
#include <Qt>

#include <functional>
#include <memory>

class QMimeData;
class QObject;

namespace Platform {

// What the source of a drag hears while it runs.
struct DragCallbacks {
    // The pointer moved, in global coordinates.
    std::function<void(QPoint globalPosition)> moved;
    // The drag ended where the pointer was, with the operation the target
    // took (Qt::IgnoreAction when it was dropped nowhere or cancelled).
    std::function<void(QPoint globalPosition, Qt::DropAction operation)> ended;
};

// Starts drags that offer copy and move. Main thread only; the callbacks run
// on the main thread, `ended` exactly once per drag.
class DragSource {
public:
    virtual ~DragSource() = default;

    // `source` is the object the drag starts from; the source takes
    // ownership of `data`. The real source runs Qt's drag loop inside this
    // call; the fake returns at once and waits for the test.
    virtual void beginDrag(QObject& source, std::unique_ptr<QMimeData> data, const QPixmap& image, QPoint hotSpot,
        DragCallbacks callbacks) = 0;
};

// QDrag with Copy|Move. Qt tells the source nothing while the pointer moves,
// so the cursor is polled at the frame rate and each change is reported; the
// place where the drag ended is reported as a move before `ended` when the
// poll had not seen it.
std::unique_ptr<DragSource> makeQtDragSource();

} // namespace Platform
