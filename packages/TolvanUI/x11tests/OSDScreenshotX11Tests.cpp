/*
 * Puts displays and a card on a real X server and saves pictures of them as PNG files for a person
 * to judge; the checks cover windows appearing and files being written, not the pixels. A light
 * and a dark pass run in turn: the pass sets the application palette, raises a backdrop, grabs two
 * displays from the screen in front of it, then renders a card window. The service works on a
 * scheduler whose fake clock stands still, so the test deletes a display itself before asking for
 * the next.
 */
#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/OSDService.h>
#include <TolvanUI/OSDWindow.h>
#include <TolvanUI/Palette.h>

#include "ScreenGrab.h"

#include <FakeClock.h>
#include <MainLoop.h>
#include <ManualScheduler.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QWindow>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>

namespace TolvanUI {
namespace {

using Platform::kWindowManagerDeadline;
using Platform::runMainLoopUntil;

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x3b, 0x82, 0xf6));
    return palette;
}

QString screenshotFolder(const QTemporaryDir& temporary)
{
    // The temporary folder is removed with its QTemporaryDir, so the pictures outlast the test
    // when the variable names a folder.
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR")
        ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
        : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// A widget has no window handle until its native window exists, so that test comes first.
bool isExposed(const QWidget& window) { return window.windowHandle() && window.windowHandle()->isExposed(); }

// A desktop-coloured window behind the display, so that its corners show.
std::unique_ptr<QWidget> makeBackdrop(bool dark)
{
    auto backdrop = std::make_unique<QWidget>();
    backdrop->setWindowTitle(QStringLiteral("Another application"));
    backdrop->setAutoFillBackground(true);
    QPalette palette = backdrop->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x1d, 0x3b, 0x5c) : QColor(0x6f, 0xa8, 0xdc));
    backdrop->setPalette(palette);
    backdrop->setGeometry(420, 330, 440, 400);
    backdrop->show();
    return backdrop;
}

// Writes the display and a card to $TOLVAN_SCREENSHOT_DIR (or a temporary
// folder) in light and dark for a person to look at: the display with
// "checkmark" and "Copied", one with a subtitle holding an inline symbol,
// and a rounded, bordered card over a child that reaches into its corners.
TEST(OSDScreenshotX11Test, DisplayAndCardInLightAndDark)
{
    QTemporaryDir temporary;
    const QString folder = screenshotFolder(temporary);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Platform::FakeClock clock;
    Platform::ManualScheduler frozen(clock); // never advanced: the displays stay
    OSDService service(frozen);

    for (const bool dark : { false, true }) {
        // Set before the pass makes its widgets. The light palette comes from the current style,
        // so Fusion has to be in place by now.
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const auto backdrop = makeBackdrop(dark);
        ASSERT_TRUE(runMainLoopUntil([&] { return backdrop->isActiveWindow(); }, kWindowManagerDeadline));

        struct Shot {
            const char* name;
            std::optional<QString> subtitle;
        };
        for (const Shot& shot : { Shot { "osd-copied", std::nullopt },
                 Shot { "osd-subtitle", QStringLiteral("Paste with {icon:command} V") } }) {
            service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), shot.subtitle, {});
            OSDWindow* window = nullptr;
            // The window is looked up among the top-level widgets. The last match wins, which is
            // unambiguous because the round before deleted its own.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* osd = qobject_cast<OSDWindow*>(widget))
                    window = osd;
            }
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(runMainLoopUntil([&] { return isExposed(*window); }, kWindowManagerDeadline));
            // Thirty pixels of surroundings on each side: a 200 by 200 display gives a 260 by 260
            // picture.
            const QRect area = window->geometry().adjusted(-30, -30, 30, 30);
            EXPECT_TRUE(grabScreenAfterPainting({ backdrop.get(), window }, area)
                    .save(folder + QLatin1Char('/') + QLatin1String(shot.name) + suffix));
            // Time stands still for the service, so its schedule would not take this window away,
            // and the next search could find it instead of the new one.
            delete window;
        }

        QWidget cardWindow;
        cardWindow.setWindowTitle(QStringLiteral("Tolvan"));
        cardWindow.setGeometry(200, 150, 360, 240);
        auto* card = new LayerBackedView(QRect(40, 40, 280, 160), &cardWindow);
        card->setBackgroundColor(Palette::cardBackground());
        card->setBorderColor(Palette::separator());
        card->setBorderWidth(1);
        card->setCornerRadius(12);
        auto* header = new QWidget(card); // reaches into the rounded corners
        header->setAutoFillBackground(true);
        QPalette headerPalette = header->palette();
        headerPalette.setColor(QPalette::Window, Palette::paletteBlue().resolved(card));
        header->setPalette(headerPalette);
        // Starts at the card's origin and spans its full 280 pixels, so the header's square top
        // corners fall inside the 12 pixel rounding and the picture shows how the card treats
        // them.
        header->setGeometry(0, 0, 280, 44);
        auto* title = new QLabel(QStringLiteral("Editor"), header);
        title->setGeometry(14, 0, 200, 44);
        title->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
        auto* body = new QLabel(QStringLiteral("Text copied a moment ago, shown on a card."), card);
        body->setWordWrap(true);
        body->setGeometry(14, 56, 252, 60);
        cardWindow.show();
        ASSERT_TRUE(runMainLoopUntil([&] { return cardWindow.isActiveWindow(); }, kWindowManagerDeadline));
        // grab() renders the widget itself rather than reading the screen, so the backdrop and the
        // window manager's frame stay out of this picture.
        EXPECT_TRUE(cardWindow.grab().save(folder + QStringLiteral("/layer-card") + suffix));
    }
}

} // namespace
} // namespace TolvanUI
