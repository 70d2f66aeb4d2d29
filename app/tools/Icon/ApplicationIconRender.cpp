// Writes Tolvan's icon into an icon-theme folder, at the sizes menus and
// window lists ask for:
//   tolvan-icon-render <folder>   →   <folder>/hicolor/<N>x<N>/apps/tolvan.png
// Run by the build; the PNG files are installed with the program.

#include <TolvanOnboarding/AppIconView.h>

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-icon-render <folder>\n");
        return 2;
    }
    // Drawing into images needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const int side : { 16, 24, 32, 48, 64, 128, 256, 512 }) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(side);
        const QString file = folder + QStringLiteral("/tolvan.png");
        if (!QDir().mkpath(folder) || !TolvanOnboarding::drawnApplicationIcon(side).save(file, "PNG")) {
            std::fprintf(stderr, "tolvan-icon-render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
