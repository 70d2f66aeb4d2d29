#include <Platform/DragSession.h>

#include <Platform/MainThreadCheck.h>

#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QTimer>

namespace Platform {

namespace {

// About one frame at 60 Hz.
constexpr int kPollIntervalMs = 16;
constexpr int kDataLifetimeMs = 30'000;

class QtDragSource final : public DragSource {
public:
    // DragSource
    void beginDrag(QObject& source, std::unique_ptr<QMimeData> data, const QPixmap& image, QPoint hotSpot,
        DragCallbacks callbacks) override
    {
        TOLVAN_REQUIRE_MAIN_THREAD();
        auto* drag = new QDrag(&source);
        drag->setMimeData(data.release());
        if (!image.isNull()) {
            drag->setPixmap(image);
            drag->setHotSpot(hotSpot);
        }
        QTimer poll;
        poll.setInterval(kPollIntervalMs);
        QPoint last = QCursor::pos();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const QPoint now = QCursor::pos();
            if (now == last)
                return;
            last = now;
            if (callbacks.moved)
                callbacks.moved(now);
        });
        poll.start();
        const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        poll.stop();
        // The loop handles a move and the release that follows in one turn
        // when they come close together (a quick flick, a busy machine), so
        // the poll can miss where the drag went; the source hears it before
        // the end all the same.
        const QPoint end = QCursor::pos();
        if (end != last && callbacks.moved)
            callbacks.moved(end);
        // exec returns once the drop is sent, and the target reads the data
        // after that: an X11 target asks the source for each format it
        // wants, and Qt answers only while the QDrag lives. The drag stays
        // (a child of the source) long enough for any target to read it.
        QTimer::singleShot(kDataLifetimeMs, drag, &QObject::deleteLater);
        if (callbacks.ended)
            callbacks.ended(end, result);
    }
};

} // namespace

std::unique_ptr<DragSource> makeQtDragSource() { return std::make_unique<QtDragSource>(); }

} // namespace Platform
