/*
 * Drives the collection strip on a real X display: pictures of its states, wheel clicks from the X
 * server and a drag into another process. Each test shows a window, waits until it is active or
 * exposed and only then loads the cells and sends input, since the server delivers to windows that
 * are on the screen. Input comes from xdotool or a pointer drag, except for the drop indicator,
 * whose drag events are made by hand. Results arrive through the event loop, so checks wait on a
 * condition or drain the queue first.
 */
#include "../tests/CollectionViewTestCells.h"

#include <MainLoop.h>
#include <PointerDrag.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QProcess>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

using namespace TolvanUI;
using namespace TolvanUITest;

namespace {

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::PlaceholderText, QColor(0x88, 0x88, 0x8c));
    palette.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x5a));
    palette.setColor(QPalette::Highlight, QColor(0x3b, 0x82, 0xf6));
    return palette;
}

// The environment variable keeps the pictures; otherwise they vanish with `temporary`, which the
// caller must hold for as long as it uses the path.
QString screenshotFolder(const QTemporaryDir& temporary)
{
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR") ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
                                                                               : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// Copies the area from the screen itself, window 0 being the root, so the picture shows what the
// server displays there, frame included.
QImage grab(const QWidget& window)
{
    const QRect area = window.frameGeometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// The strip of simple cards in a window, two selected, written focused,
// dimmed (unfocused) and empty with its placeholder, in light and dark, for a
// person to look at.
TEST(CollectionViewX11Test, TheStripIsWrittenSelectedDimmedAndEmptyInLightAndDark)
{
    QTemporaryDir temporary;
    const QString folder = screenshotFolder(temporary);
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");

        QWidget window;
        window.setWindowTitle(QStringLiteral("Tolvan"));
        window.setGeometry(0, 60, 1280, 332);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* strip = new CollectionView;
        layout->addWidget(strip);
        TestDataSource source;
        source.items = TestDataSource::range(40);
        strip->setDataSource(&source);
        strip->setFocusPolicy(Qt::StrongFocus);
        auto* placeholder = new QLabel(QStringLiteral("No items"));
        placeholder->setAlignment(Qt::AlignCenter);
        strip->setEmptyPlaceholderView(placeholder);
        window.show();
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.isActiveWindow(); }));
        strip->setFocus();
        strip->reloadData();
        // Toggling adds to the selection, and card 0 is already selected by then, which gives { 0,
        // 2 }.
        strip->selectCell(2, CollectionViewSelectionMode::toggle, Animated::no);
        ASSERT_EQ(strip->selectedIndexes(), (std::vector<int> { 0, 2 }));
        // Work still queued has to run before the screen is copied, or the picture could show an
        // earlier state.
        Platform::drainMainQueue();
        QImage focused = grab(window);
        EXPECT_TRUE(focused.save(folder + QStringLiteral("/strip-selected-") + suffix + QStringLiteral(".png")));
        // The selected card's ring is drawn in the highlight colour.
        const QPoint ring = strip->visibleCells().at(0)->mapTo(&window, QPoint(3, 134));
        // The point is in window coordinates and the picture starts at the frame's corner, so the
        // lookup counts on both having the same origin and on one image pixel per point.
        EXPECT_EQ(focused.pixelColor(ring).rgb(), strip->palette().color(QPalette::Highlight).rgb());

        // The drop indicator in the gap after the second card.
        strip->setAcceptedDropTypes({ QStringLiteral("application/x-tolvan-item") });
        QMimeData ours;
        ours.setData(QStringLiteral("application/x-tolvan-item"), "1");
        // x = 516: 24 before the first card, 292 on to the second, then 200 into it, far enough
        // right for the gap after it.
        const QPoint over(24 + 292 + 200, 150);
        QDragEnterEvent enter(over, Qt::MoveAction, &ours, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &enter);
        QDragMoveEvent move(over, Qt::MoveAction, &ours, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        Platform::drainMainQueue();
        EXPECT_TRUE(grab(window).save(folder + QStringLiteral("/strip-drop-indicator-") + suffix + QStringLiteral(".png")));
        // Ends the drag, so the indicator does not reach the next pictures.
        QDragLeaveEvent leave;
        QApplication::sendEvent(strip, &leave);

        strip->setDimmingMode(CollectionViewDimmingMode::dimmed);
        Platform::drainMainQueue();
        EXPECT_TRUE(grab(window).save(folder + QStringLiteral("/strip-dimmed-") + suffix + QStringLiteral(".png")));

        source.items.clear();
        // Clearing the items sends no notice to the strip; the reload makes it ask again and show
        // the placeholder.
        strip->reloadData();
        Platform::drainMainQueue();
        EXPECT_TRUE(grab(window).save(folder + QStringLiteral("/strip-empty-") + suffix + QStringLiteral(".png")));
    }
}

// False when xdotool cannot be started, takes longer than 10 seconds or exits with an error.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Real wheel clicks over the strip scroll it sideways and bring the cells of
// the new range.
TEST(CollectionViewX11Test, WheelClicksOverTheStripScrollItSideways)
{
    QWidget window;
    window.setGeometry(0, 60, 900, 332);
    auto* strip = new CollectionView(&window);
    strip->setGeometry(0, 0, 900, 332);
    TestDataSource source;
    source.items = TestDataSource::range(40);
    strip->setDataSource(&source);
    window.show();
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    strip->reloadData();
    // Button 5 is a wheel step down in X11; the pointer is moved over the strip first, because the
    // server sends clicks to the window under it.
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window.winId()),
        QStringLiteral("400"), QStringLiteral("150"), QStringLiteral("click"), QStringLiteral("--repeat"),
        QStringLiteral("20"), QStringLiteral("5") }));
    // The first key is the lowest index shown; it leaves 0 once the first card has scrolled out.
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return strip->visibleCells().begin()->first > 0; }));
    EXPECT_EQ(strip->scrollView().contentOffset().y(), 0);
}

// Supplies two forms of each dragged card, a file URL and an own type with the index as text: for
// card 1, a URL ending in card-1 and the text 1. It also records the action with which a session
// ended.
class FileDelegate : public CollectionViewDelegate {
public:
    std::vector<Qt::DropAction> ended;
    std::vector<Platform::SystemPasteboardItem> pasteboardWriters(CollectionView&,
        const std::vector<int>& indexes) override
    {
        std::vector<Platform::SystemPasteboardItem> items;
        for (int index : indexes)
            items.push_back({ { QStringLiteral("public.file-url"), "file:///tmp/card-" + QByteArray::number(index) },
                { QStringLiteral("application/x-tolvan-item"), QByteArray::number(index) } });
        return items;
    }
    void draggingSessionDidEnd(CollectionView&, Qt::DropAction operation, QPoint) override
    {
        ended.push_back(operation);
    }
};

// A real pointer drags a card onto a window of another process, which
// prints the MIME types and bytes it received.
TEST(CollectionViewX11Test, ACardDraggedOntoAnotherProcessArrivesWithItsFormats)
{
    // The target covers x 950 to 1250 and y 100 to 400, clear of the strip's window that ends at
    // 900; the drop at (1100, 260) falls inside it.
    QProcess target;
    target.start(QStringLiteral(TOLVAN_DROP_TARGET), { QStringLiteral("950"), QStringLiteral("100"),
        QStringLiteral("300"), QStringLiteral("300") });
    ASSERT_TRUE(target.waitForStarted(5000));
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return target.canReadLine(); }, Platform::kWindowManagerDeadline));
    ASSERT_EQ(target.readLine().trimmed(), "ready");

    QWidget window;
    window.setGeometry(0, 60, 900, 332);
    auto* strip = new CollectionView(&window);
    strip->setGeometry(0, 0, 900, 332);
    TestDataSource source;
    source.items = TestDataSource::range(10);
    FileDelegate delegate;
    strip->setDataSource(&source);
    strip->setDelegate(&delegate);
    window.show();
    ASSERT_TRUE(Platform::runMainLoopUntil(
        [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, Platform::kWindowManagerDeadline));
    strip->reloadData();

    // x = 24 + 292 + 134 = 450 lies on the second card, index 1, which the checks on selection and
    // bytes expect.
    const QPoint card = strip->mapToGlobal(QPoint(24 + 292 + 134, 150));
    Platform::PointerDrag drag(*window.windowHandle(), *strip, card, QPoint(1100, 260),
        Platform::PointerDrag::Target::anotherProcess);
    ASSERT_TRUE(drag.run()) << drag.failure().toStdString();
    // The target quits after its drop, so its end means that all lines have been written.
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return target.state() == QProcess::NotRunning; },
        Platform::kWindowManagerDeadline));

    std::map<QString, QByteArray> received;
    const QByteArray printed = target.readAllStandardOutput();
    SCOPED_TRACE(printed.toStdString() + target.readAllStandardError().toStdString());
    for (const QByteArray& line : printed.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // A line is type, tab, base64; the empty piece after the last newline has one field and is
        // skipped.
        if (fields.size() == 2)
            received[QString::fromLatin1(fields[0])] = QByteArray::fromBase64(fields[1]);
    }
    EXPECT_EQ(strip->selectedIndexes(), std::vector<int> { 1 });
    EXPECT_EQ(received[QStringLiteral("application/x-tolvan-item")], "1");
    // The file URL crosses over as text/uri-list, where an entry ends in a line break, hence the
    // comparison of the beginning only.
    EXPECT_TRUE(received[QStringLiteral("text/uri-list")].startsWith("file:///tmp/card-1"))
        << received[QStringLiteral("text/uri-list")].toStdString();
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return !delegate.ended.empty(); }));
    // Which action was accepted is left open; a lone IgnoreAction would mean the drop was refused.
    EXPECT_NE(delegate.ended, std::vector<Qt::DropAction> { Qt::IgnoreAction });
    // Reached with the target still running when no drop arrived; it must not outlive the test.
    if (target.state() != QProcess::NotRunning)
        target.kill();
    target.waitForFinished(2000);
}

} // namespace
