/*
 * Drives a real pointer drag over a row of four tabs and checks the reordering from both sides:
 * the order held by the stack and the callbacks heard by its owner. A helper builds the window,
 * logs the callbacks as text and reports the current order. The test presses the first tab, holds
 * the pointer past the second tab's middle until the row has settled, takes a picture, then
 * releases and waits for the drag to end. Both the light and the dark pass build a new strip, so
 * the log starts empty.
 */
#include <TolvanUI/ReorderableStackView.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/AnimatedProperties.h>

#include "ScreenGrab.h"

#include <MainLoop.h>
#include <PointerDrag.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TolvanUI {
namespace {

using Platform::runMainLoopUntil;

// Covers the button, button-text and mid roles that the tabs' style sheet refers to, so one sheet
// serves both passes.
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
    // The layout gives the stack to the window, which deletes it. The callbacks capture this, so a
    // strip has to stay at its address; the QWidget member already rules out copying.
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
        // Left alignment keeps the row at its natural width instead of stretching it across the
        // window.
        column->addWidget(stack, 0, Qt::AlignLeft);
        column->addStretch();
        // The index is looked up in the current arrangement, and the returned snapshot becomes the
        // image that travels with the pointer.
        stack->setOnBeginMoving([this](int index) -> std::optional<QImage> {
            calls.push_back("begin " + std::to_string(index));
            return snapshotImage(*stack->arrangedSubviews().at(index));
        });
        stack->setOnCommitMoving([this](int from, int to) { calls.push_back("commit " + std::to_string(from) + " " + std::to_string(to)); });
        stack->setOnCancelMoving([this](int from) { calls.push_back("cancel " + std::to_string(from)); });
    }

    // Reads the live arrangement, so during a drag it shows the provisional order before any
    // commit.
    QString order() const
    {
        QStringList names;
        for (QWidget* view : stack->arrangedSubviews())
            names << view->objectName();
        return names.join(QLatin1Char(','));
    }

    // Takes the index in the current order, so after a move the same index can mean another tab.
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
QImage grabAround(QWidget& window)
{
    // frameGeometry() includes the window manager's frame, and 16 pixels are added on each side of
    // it.
    return grabScreenAfterPainting({ &window }, window.frameGeometry().adjusted(-16, -16, 16, 16));
}

QString screenshotFolder(const QTemporaryDir& temporary)
{
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR") ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
                                                                               : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// True while at least one tab is still sliding to its place.
bool isAnimatingAFrame(const ReorderableStackView& stack)
{
    const auto views = stack.arrangedSubviews();
    return std::any_of(views.begin(), views.end(),
        [](const QWidget* view) { return Platform::isAnimating(*view, Platform::kFrameKey); });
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
        ASSERT_TRUE(runMainLoopUntil([&] { return strip.window.isActiveWindow(); }, Platform::kWindowManagerDeadline));
        // Read once the window is active: the pointer needs screen positions, which depend on
        // where the window was placed.
        const QPoint start = strip.centre(0);
        QWidget* second = strip.stack->arrangedSubviews().at(1);
        // Three quarters across is clearly past the middle. For a tab 80 wide whose left edge is
        // at x 100, the target is x 160 and the middle is 140.
        const QPoint end = second->mapToGlobal(QPoint(second->width() * 3 / 4, second->height() / 2));
        bool grabbedMidDrag = false;
        QWidget* dragged = nullptr;
        Platform::PointerDrag drag(
            *strip.window.windowHandle(), *strip.stack, start, end, Platform::PointerDrag::Target::thisProcess);
        // Held still once the row has made room and settled, for the picture.
        drag.holdBeforeRelease(
            [&] {
                // All three must hold: a drag is under way, the first two tabs have changed
                // places, and the slide is over. Otherwise the picture could catch the row
                // halfway.
                return strip.stack->draggingView() && strip.order().startsWith(QStringLiteral("Work,History"))
                    && !isAnimatingAFrame(*strip.stack);
            },
            [&] {
                // Kept for the checks after the drop, when draggingView() is null again. The tab
                // itself still belongs to the strip.
                dragged = strip.stack->draggingView();
                grabbedMidDrag = true;
                // The real tab is fully transparent during the drag, leaving a gap in the row
                // while its snapshot follows the pointer. Its alpha has to be back at 1.0
                // afterwards.
                EXPECT_EQ(Platform::alpha(*dragged), 0.0);
                EXPECT_TRUE(grabAround(strip.window).save(
                    folder + QStringLiteral("/reorder-mid-drag-") + suffix + QStringLiteral(".png")));
            });
        ASSERT_TRUE(drag.run()) << drag.failure().toStdString();
        // The end of the pointer's run is not taken as the end of the drag, so the main loop runs
        // until the stack has let go of the tab.
        ASSERT_TRUE(runMainLoopUntil([&] { return !strip.stack->draggingView(); })) << "the drop never ended the drag";

        EXPECT_TRUE(grabbedMidDrag);
        // Comparing the whole log also rules out a cancel, a second commit or a commit for an
        // intermediate step.
        EXPECT_EQ(strip.calls, (std::vector<std::string> { "begin 0", "commit 0 1" }));
        EXPECT_EQ(strip.order(), QStringLiteral("Work,History,Links,Snippets"));
        ASSERT_NE(dragged, nullptr);
        EXPECT_EQ(dragged->objectName(), QStringLiteral("History"));
        EXPECT_EQ(Platform::alpha(*dragged), 1.0);
        // The tabs may still be sliding after the drop, so the second picture waits for them to
        // rest.
        ASSERT_TRUE(runMainLoopUntil([&] { return !isAnimatingAFrame(*strip.stack); }));
        EXPECT_TRUE(grabAround(strip.window).save(
            folder + QStringLiteral("/reorder-after-") + suffix + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace TolvanUI
