#include <Platform/DragSession.h>

#include <MainLoop.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace Platform {
namespace {

// Takes every drop as a move.
class DropTarget final : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }

    int drops { 0 };

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        ++drops;
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
};

// The pointer is a real one: xdotool presses, moves and releases it over a
// window that takes the drop, while Qt's drag loop runs.
TEST(QtDragSourceX11Test, ReportsMovesAndTheTargetsOperation)
{
    DropTarget window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(runMainLoopUntil([&] { return window.isActiveWindow(); }));
    const QPoint start = window.mapToGlobal(QPoint(50, 50));
    const QPoint end = window.mapToGlobal(QPoint(300, 200));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                      QStringLiteral("mousedown"), QStringLiteral("1") }),
        0);

    std::vector<QPoint> moves;
    std::vector<Qt::DropAction> ends;
    QProcess pointer;
    QTimer::singleShot(300, [&] {
        QStringList steps;
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = start + (end - start) * step / 5;
            steps << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                  << QStringLiteral("sleep") << QStringLiteral("0.1");
        }
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        pointer.start(QStringLiteral("xdotool"), steps);
    });
    QTimer::singleShot(std::chrono::seconds(20), [] {
        // A drag that never ends would hang the test; Escape cancels it.
        QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
    });
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("application/x-tolvan-test"), "1");
    makeQtDragSource()->beginDrag(window, std::move(data), {}, {},
        { [&](QPoint point) { moves.push_back(point); }, [&](QPoint, Qt::DropAction action) { ends.push_back(action); } });
    pointer.waitForFinished();
    EXPECT_EQ(ends, (std::vector<Qt::DropAction> { Qt::MoveAction }));
    EXPECT_EQ(window.drops, 1);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), end);
}

} // namespace
} // namespace Platform
