// Runs the onboarding test host, moves to its step screen, raises each kind
// of bottom sheet over it and writes the window (with the sheet) in the
// light and the dark appearance as PNG files, for looking at them under a
// real X server:
//   tests/e2e/with-xvfb.sh build/packages/TolvanOnboarding/tolvan-onboarding-host-gallery <folder>

#include "OnboardingTestHost.h"

#include <TolvanOnboarding/BottomSheetView.h>
#include <TolvanOnboarding/IntroductionView.h>
#include <TolvanOnboarding/NavigationView.h>
#include <TolvanOnboarding/StepView.h>

#include <TolvanUI/BottomSheet.h>
#include <TolvanUI/TolvanButton.h>
#include <TolvanUI/Window.h>

#include <Platform/AppearancePalette.h>
#include <Platform/SystemAppearanceMonitor.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <cstdio>

namespace {

using namespace TolvanOnboarding;

// Keeps the event loop turning while the time passes, so that windows can be shown, painted and
// animated; a plain sleep would freeze them. A batch of events may run past the end, so the wait
// is a minimum.
void wait(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window and whatever sheet covers it, as the screen shows them.
bool capture(QWidget& window, const QString& path)
{
    // Gives a screen or sheet that was just raised time to finish appearing.
    wait(600);
    QScreen* screen = window.screen();
    // Reads the frame's rectangle from the screen itself, so whatever lies over the window is in
    // the picture too.
    QPixmap shot = screen ? screen->grabWindow(0, window.frameGeometry().x(), window.frameGeometry().y(),
                                window.frameGeometry().width(), window.frameGeometry().height())
                          : QPixmap();
    // Reached without a screen or where the screen can't be read. grab() renders only this widget
    // and its children, so a sheet in a window of its own would be missing.
    if (shot.isNull())
        shot = window.grab();
    return shot.save(path);
}

} // namespace

// Returns 2 for wrong arguments, 1 when a screen doesn't appear or a picture can't be written, and
// 0 otherwise.
int main(int argc, char** argv)
{
    // Comes before the count is checked, since QApplication removes the options it understands
    // from argc and argv.
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-onboarding-host-gallery <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char* name;
        QPalette palette;
    } appearances[] = {
        { "light", Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::Aqua)) },
        { "dark", Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::DarkAqua)) },
    };
    Platform::SystemAppearanceMonitor monitor;

    bool written = true;
    for (const auto& appearance : appearances) {
        // Set before the host is built, so its widgets start out with the right colours. Each
        // appearance gets a fresh host and goes through the introduction again.
        QApplication::setPalette(appearance.palette);
        Testing::OnboardingTestHost host;
        host.show();
        wait(800);
        auto* introduction = host.navigationView().findChild<IntroductionView*>();
        if (!introduction) {
            std::fprintf(stderr, "tolvan-onboarding-host-gallery: no introduction screen\n");
            return 1;
        }
        introduction->primaryButtonTapped();
        wait(800);
        StepView* step = host.stepView();
        if (!step) {
            std::fprintf(stderr, "tolvan-onboarding-host-gallery: no step screen\n");
            return 1;
        }
        // For the light appearance this gives "-light.png", and so the file "host-step-light.png".
        const QString suffix = QStringLiteral("-%1.png").arg(QLatin1String(appearance.name));
        // Gathers the results without stopping, so one failed picture doesn't keep the others from
        // being written; the failure is reported at the end.
        written &= capture(host.window(), folder.filePath(QStringLiteral("host-step") + suffix));
        for (Testing::HostSheet sheet : Testing::kHostSheets) {
            // The kind of sheet has to be chosen before the click that raises it.
            host.stepViewModel().sheet = sheet;
            step->primaryButton()->click();
            written &= capture(host.window(),
                folder.filePath(QStringLiteral("host-sheet-%1").arg(QLatin1String(Testing::hostSheetName(sheet))) + suffix));
            // Takes the sheet away and waits, so that the next one rises over the bare step
            // screen.
            step->bottomSheet().setPresented(false);
            wait(200);
        }
    }
    if (!written) {
        std::fprintf(stderr, "tolvan-onboarding-host-gallery: could not write the pictures\n");
        return 1;
    }
    return 0;
}
