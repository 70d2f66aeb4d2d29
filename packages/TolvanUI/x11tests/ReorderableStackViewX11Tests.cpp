#include <TolvanUI/ReorderableStackView.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/AnimatedProperties.h>

#include <MainLoop.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace TolvanUI {
namespace {

using Platform::runMainLoopUntil;

QPalette darkTabPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x5a));
    palette.setColor(QPalette::Highlight, QColor(0x3b, 0x82, 0xf6));
    return palette;
}

// A window with a row of four tab-like labels, the owner side wired as the
// main panel's tab strip would be: the drag image is the tab's snapshot.
struct TabStrip {
    TabStrip()
    {
        window.setWindowTitle(QStringLiteral("Tolvan"));
        window.setGeometry(200, 150, 460, 120);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(QStringLiteral("Drag a tab sideways to reorder")));
        stack = new ReorderableStackView;
        stack->setSpacing(6);
        for (const char* name : { "History", "Work", "Links", "Snippets" }) {
            auto* tab = new QLabel(QString::fromLatin1(name));
            tab->setObjectName(QString::fromLatin1(name));
            tab->setStyleSheet(QStringLiteral("QLabel { background: palette(button); color: palette(button-text);"
                                              " border: 1px solid palette(mid); border-radius: 6px; padding: 5px 14px; }"));
            stack->addArrangedSubview(tab);
        }
        column->addWidget(stack, 0, Qt::AlignLeft);
        column->addStretch();
        stack->setOnBeginMoving([this](int index) -> std::optional<QImage> {
            calls.push_back("begin " + std::to_string(index));
            return snapshotImage(*stack->arrangedSubviews().at(index));
        });
        stack->setOnCommitMoving([this](int from, int to) { calls.push_back("commit " + std::to_string(from) + " " + std::to_string(to)); });
        stack->setOnCancelMoving([this](int from) { calls.push_back("cancel " + std::to_string(from)); });
    }

    QString order() const
    {
        QStringList names;
        for (QWidget* view : stack->arrangedSubviews())
            names << view->objectName();
        return names.join(QLatin1Char(','));
    }

    QPoint centre(int index) const
    {
        QWidget* tab = stack->arrangedSubviews().at(index);
        return tab->mapToGlobal(tab->rect().center());
    }

    QWidget window;
    ReorderableStackView* stack = nullptr;
    std::vector<std::string> calls;
};

// The screen around the window, where the drag image travels too.
QImage grabAround(const QWidget& window)
{
    const QRect area = window.frameGeometry().adjusted(-16, -16, 16, 16);
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QString screenshotFolder(const QTemporaryDir& temporary)
{
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR") ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
                                                                               : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// A real pointer presses the first tab, drags it past the second tab's
// middle, holds there and lets go over the row: Qt's own drag loop runs, the
// row reorders live and the owner hears one commit. The screen is written
// mid-drag and after, in light and dark, for a person to look at.
TEST(ReorderableStackViewX11Test, ARealDragPastTheNeighboursMiddleCommitsTheMove)
{
    QTemporaryDir temporary;
    const QString folder = screenshotFolder(temporary);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkTabPalette() : QApplication::style()->standardPalette());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        TabStrip strip;
        strip.window.show();
        ASSERT_TRUE(runMainLoopUntil([&] { return strip.window.isActiveWindow(); }));
        runMainLoopUntil([] { return false; }, std::chrono::milliseconds(200));

        const QPoint start = strip.centre(0);
        QWidget* second = strip.stack->arrangedSubviews().at(1);
        const QPoint end = second->mapToGlobal(QPoint(second->width() * 3 / 4, second->height() / 2));
        QStringList steps { QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2") };
        for (int step = 1; step <= 6; ++step) {
            const QPoint at = start + (end - start) * step / 6;
            steps << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y()) << QStringLiteral("sleep")
                  << QStringLiteral("0.1");
        }
        // Held still long enough for the picture, then let go.
        steps << QStringLiteral("sleep") << QStringLiteral("1.5") << QStringLiteral("mouseup") << QStringLiteral("1");

        // Polled from inside the drag loop: once the row has made room and
        // settled, the screen is written once.
        bool grabbedMidDrag = false;
        QWidget* dragged = nullptr;
        QTimer watch;
        watch.setInterval(50);
        int settledTicks = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (grabbedMidDrag || !strip.stack->draggingView() || !strip.order().startsWith(QStringLiteral("Work,History")))
                return;
            dragged = strip.stack->draggingView();
            if (++settledTicks < 8)
                return;
            grabbedMidDrag = true;
            EXPECT_EQ(Platform::alpha(*dragged), 0.0);
            EXPECT_TRUE(grabAround(strip.window).save(
                folder + QStringLiteral("/reorder-mid-drag-") + suffix + QStringLiteral(".png")));
        });
        watch.start();
        QTimer::singleShot(std::chrono::seconds(20), [] {
            // A drag that never ends would hang the test; Escape cancels it.
            QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
        });
        QProcess pointer;
        pointer.start(QStringLiteral("xdotool"), steps);
        ASSERT_TRUE(runMainLoopUntil([&] { return pointer.state() == QProcess::NotRunning && !strip.stack->draggingView(); },
            std::chrono::seconds(25)));
        watch.stop();

        EXPECT_EQ(pointer.exitCode(), 0);
        EXPECT_TRUE(grabbedMidDrag);
        EXPECT_EQ(strip.calls, (std::vector<std::string> { "begin 0", "commit 0 1" }));
        EXPECT_EQ(strip.order(), QStringLiteral("Work,History,Links,Snippets"));
        ASSERT_NE(dragged, nullptr);
        EXPECT_EQ(dragged->objectName(), QStringLiteral("History"));
        EXPECT_EQ(Platform::alpha(*dragged), 1.0);
        runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_TRUE(grabAround(strip.window).save(
            folder + QStringLiteral("/reorder-after-") + suffix + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace TolvanUI
