// Puts the kit's pieces into one window, shows it, and writes it in the
// light and the dark appearance as PNG files.

#include "GallerySections.h"

#include <TolvanUI/Fonts.h>

#include <Platform/AppearancePalette.h>
#include <Platform/SystemAppearanceMonitor.h>

#include <TolvanUI/ControlStyle.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWindow>
#include <QLabel>
#include <QScreen>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Both widgets arrive without a parent. The column layouts already belong to the window when this
// runs, so adding the widgets makes them its children, and it deletes them.
void addSection(QVBoxLayout* layout, const QString& title, QWidget* section)
{
    auto* heading = new QLabel(title);
    heading->setFont(TolvanUI::Fonts::headline());
    layout->addWidget(heading);
    layout->addWidget(section);
}

// Lets the window manager map and expose the window, and the palette change
// reach every widget, before the picture is taken.
void settle(QWidget& window)
{
    // One clock covers both loops. A window exposed after 200 ms still gets about 3100 ms of event
    // handling; one that is never exposed is given up on at 3000 ms.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000 && !(window.windowHandle() && window.windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    while (waited.elapsed() < 3300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool capture(QWidget& window, const QString& path)
{
    settle(window);
    // The screen grab can come back null or in another size. A 900 × 700 window at ratio 2 must
    // give 1800 × 1400 pixels; otherwise the widget renders itself into the picture.
    QPixmap shot = window.screen() ? window.screen()->grabWindow(window.winId()) : QPixmap();
    if (shot.isNull() || shot.size() != window.size() * shot.devicePixelRatio())
        shot = window.grab();
    return shot.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TolvanUI::installControlStyle();
    // QApplication has already removed the options it knows from argc, so what remains must be the
    // program name and the folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-ui-gallery <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QPalette light = Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::Aqua));
    const QPalette dark = Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::DarkAqua));

    Platform::SystemAppearanceMonitor monitor;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tolvan interface kit"));
    // Two columns, so the window fits the test server's 1280 × 800 screen.
    auto* columns = new QHBoxLayout(&window);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    addSection(left, QStringLiteral("Palette"), TolvanUI::Gallery::paletteSection());
    addSection(left, QStringLiteral("Symbols"), TolvanUI::Gallery::symbolsSection());
    addSection(left, QStringLiteral("Text styles"), TolvanUI::Gallery::fontsSection());
    left->addStretch();
    addSection(right, QStringLiteral("Buttons"), TolvanUI::Gallery::buttonsSection());
    addSection(right, QStringLiteral("Templates"), TolvanUI::Gallery::templatesSection());
    addSection(right, QStringLiteral("Gradient, circles, image views"), TolvanUI::Gallery::imagesSection());
    right->addStretch();
    window.resize(900, 700);
    window.show();

    bool written = true;
    // Set explicitly, or the first picture would show whichever palette the application started
    // with.
    QApplication::setPalette(light);
    // The &= does not short-circuit, so the dark picture is attempted even when the light one
    // failed. The folder is not created here; if it is missing, saving fails and the exit code is
    // 1.
    written &= capture(window, folder.filePath(QStringLiteral("gallery-light.png")));
    QApplication::setPalette(dark);
    written &= capture(window, folder.filePath(QStringLiteral("gallery-dark.png")));
    if (!written) {
        std::fprintf(stderr, "tolvan-ui-gallery: could not write the pictures\n");
        return 1;
    }
    return 0;
}
