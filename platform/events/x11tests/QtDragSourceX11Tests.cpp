#include <Platform/DragSession.h>

#include <MainLoop.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QStringList>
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
class QtDragSourceX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(100, 100, 400, 300);
        window.show();
        ASSERT_TRUE(runMainLoopUntil([&] { return window.isActiveWindow(); }, kWindowManagerDeadline));
        start = window.mapToGlobal(QPoint(50, 50));
        end = window.mapToGlobal(QPoint(300, 200));
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                      { QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                          QStringLiteral("mousedown"), QStringLiteral("1") }),
            0);
        // A drag that never ends would hang the test; Escape cancels it. The
        // timer goes with the test, so its key never reaches a later one.
        cancel.setSingleShot(true);
        QObject::connect(&cancel, &QTimer::timeout, [] {
            QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
        });
        cancel.start(kWindowManagerDeadline);
    }

    // Runs Qt's drag loop until the drop, keeping what the source reported.
    void drag()
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("application/x-tolvan-test"), "1");
        makeQtDragSource()->beginDrag(window, std::move(data), {}, {},
            { [&](QPoint point) { moves.push_back(point); },
                [&](QPoint, Qt::DropAction action) { ends.push_back(action); } });
    }

    QStringList moveTo(QPoint point) const
    {
        return { QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()) };
    }

    DropTarget window;
    QPoint start;
    QPoint end;
    QTimer cancel;
    std::vector<QPoint> moves;
    std::vector<Qt::DropAction> ends;
};

TEST_F(QtDragSourceX11Test, ReportsMovesAndTheTargetsOperation)
{
    // The pointer goes one step further each time the source has reported
    // the step before, and lets go after the last. The timer first fires
    // inside the drag loop, so the drag is under way before it moves.
    constexpr int kSteps = 5;
    const auto stepPoint = [&](int step) { return start + (end - start) * step / kSteps; };
    QProcess pointer;
    int step = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (pointer.state() != QProcess::NotRunning || (step > 0 && (moves.empty() || moves.back() != stepPoint(step))))
            return;
        if (step == kSteps) {
            driver.stop();
            pointer.start(QStringLiteral("xdotool"), { QStringLiteral("mouseup"), QStringLiteral("1") });
            return;
        }
        ++step;
        pointer.start(QStringLiteral("xdotool"), moveTo(stepPoint(step)));
    });
    driver.start(10);
    drag();
    pointer.waitForFinished();
    EXPECT_EQ(step, kSteps) << "the source stopped reporting the pointer";
    EXPECT_EQ(ends, (std::vector<Qt::DropAction> { Qt::MoveAction }));
    EXPECT_EQ(window.drops, 1);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), end);
}

TEST_F(QtDragSourceX11Test, ReportsWhereAQuickFlickEndedBeforeTheEnd)
{
    // The move and the release come while the loop is held up, as a quick
    // flick on a busy machine does: the loop then takes both in one turn and
    // the poll never sees the pointer at the end.
    QTimer flick;
    flick.setSingleShot(true);
    QObject::connect(&flick, &QTimer::timeout, [&] {
        QProcess::execute(QStringLiteral("xdotool"), moveTo(end) << QStringLiteral("mouseup") << QStringLiteral("1"));
    });
    flick.start(0);
    drag();
    EXPECT_EQ(ends.size(), 1U);
    EXPECT_EQ(window.drops, 1);
    ASSERT_FALSE(moves.empty()) << "the source never reported the pointer";
    EXPECT_EQ(moves.back(), end);
}

} // namespace
} // namespace Platform
