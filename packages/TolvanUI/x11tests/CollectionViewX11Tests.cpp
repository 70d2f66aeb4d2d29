#include "../tests/CollectionViewTestCells.h"

#include <MainLoop.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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

QString screenshotFolder(const QTemporaryDir& temporary)
{
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR") ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
                                                                               : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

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
        strip->selectCell(2, CollectionViewSelectionMode::toggle, Animated::no);
        ASSERT_EQ(strip->selectedIndexes(), (std::vector<int> { 0, 2 }));
        Platform::drainMainQueue();
        QImage focused = grab(window);
        EXPECT_TRUE(focused.save(folder + QStringLiteral("/strip-selected-") + suffix + QStringLiteral(".png")));
        // The selected card's ring is drawn in the highlight colour.
        const QPoint ring = strip->visibleCells().at(0)->mapTo(&window, QPoint(3, 134));
        EXPECT_EQ(focused.pixelColor(ring).rgb(), strip->palette().color(QPalette::Highlight).rgb());

        strip->setDimmingMode(CollectionViewDimmingMode::dimmed);
        Platform::drainMainQueue();
        EXPECT_TRUE(grab(window).save(folder + QStringLiteral("/strip-dimmed-") + suffix + QStringLiteral(".png")));

        source.items.clear();
        strip->reloadData();
        Platform::drainMainQueue();
        EXPECT_TRUE(grab(window).save(folder + QStringLiteral("/strip-empty-") + suffix + QStringLiteral(".png")));
    }
}

} // namespace
