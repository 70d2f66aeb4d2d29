// Shows the shortcut recorder and runs both access windows modally through
// the presenter, in the light and the dark appearance, and writes each as a
// PNG file into the folder given, for looking at them under a real X server:
//   tests/e2e/with-xvfb.sh build/packages/TolvanAccessibilityAccess/tolvan-access-screens <folder>

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/ZorirToOtherAppsView.h>

#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanLogging/LoggingConfiguration.h>
#include <TolvanShortcut/ShortcutRecorderButton.h>
#include <TolvanUI/Window.h>

#include <Platform/AppearancePalette.h>
#include <Platform/ModalRun.h>
#include <Platform/SystemAppearanceMonitor.h>
#include <Platform/UserDefaultsImpl.h>

#include <TolvanUI/ControlStyle.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

// Lets the window manager map and expose the window, and a palette change
// reach every widget, before the picture is taken.
void settle(QWidget& window, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000 && !(window.windowHandle() && window.windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 exposedAt = waited.elapsed();
    while (waited.elapsed() < exposedAt + milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool capture(QWidget& window, const QString& path, int settleMilliseconds = 600)
{
    settle(window, settleMilliseconds);
    QPixmap shot = window.screen() ? window.screen()->grabWindow(window.winId()) : QPixmap();
    if (shot.isNull() || shot.size() != window.size() * shot.devicePixelRatio())
        shot = window.grab();
    const bool saved = shot.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Runs `act` on the modal window once it is active, inside the modal run.
void whenModalIsActive(std::function<void(TolvanUI::Window&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* window = qobject_cast<TolvanUI::Window*>(QApplication::activeModalWidget());
        if (!window || !window->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start();
}

bool captureRecorders(const QDir& folder, const QString& suffix)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Shortcut recorder"));
    auto* form = new QFormLayout(&window);
    form->addRow(QStringLiteral("Empty"), new TolvanShortcut::ShortcutRecorderButton(std::nullopt, {}));
    auto* recording = new TolvanShortcut::ShortcutRecorderButton(std::nullopt, {});
    form->addRow(QStringLiteral("Recording"), recording);
    const TolvanShortcut::Shortcut superShiftV(9, TolvanShortcut::ModifierFlags::kShift | TolvanShortcut::ModifierFlags::kControl);
    form->addRow(QStringLiteral("Set"), new TolvanShortcut::ShortcutRecorderButton(superShiftV, {}));
    window.show();
    recording->viewModel().toggleRecording();
    return capture(window, folder.filePath(QStringLiteral("recorder-%1.png").arg(suffix)));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TolvanUI::installControlStyle();
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-access-screens <folder>\n");
        return 2;
    }
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage([] {
        QImage icon(160, 160, QImage::Format_ARGB32_Premultiplied);
        icon.fill(QColor(0x35, 0x7d, 0xf0));
        return icon;
    }())));
    TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::info);
    // Disabled analytics; the defaults only keep the user id (with-xvfb.sh gives a fresh config folder).
    TolvanAnalytics::analyticsConfiguration().set({ false, std::make_shared<Platform::UserDefaultsImpl>() });
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    Platform::SystemAppearanceMonitor monitor;
    TolvanAccessibilityAccess::AccessibilityAccessPresenterImpl presenter;

    bool written = true;
    for (const auto& [name, appearance] : { std::pair { QStringLiteral("light"), Platform::AppearanceName::Aqua },
             std::pair { QStringLiteral("dark"), Platform::AppearanceName::DarkAqua } }) {
        QApplication::setPalette(Platform::paletteFor(Platform::Appearance(appearance)));
        written &= captureRecorders(folder, name);

        whenModalIsActive([&, name = name](TolvanUI::Window& window) {
            written &= capture(window, folder.filePath(QStringLiteral("zorir-%1.png").arg(name)));
            if (auto* view = window.findChild<TolvanAccessibilityAccess::ZorirToOtherAppsView*>())
                view->copyButton()->click();
        });
        presenter.presentZorirToOtherApps();

        // The grant is seen at once under X11; the window closes itself a
        // second later.
        qunsetenv("WAYLAND_DISPLAY");
        whenModalIsActive([&, name = name](TolvanUI::Window& window) {
            written &= capture(window, folder.filePath(QStringLiteral("enable-granted-%1.png").arg(name)), 300);
        });
        presenter.presentEnableAccessibilityAccess();

        qputenv("WAYLAND_DISPLAY", "wayland-0");
        whenModalIsActive([&, name = name](TolvanUI::Window& window) {
            written &= capture(window, folder.filePath(QStringLiteral("enable-wayland-%1.png").arg(name)));
            window.close();
            Platform::stopModal(Platform::ModalResponse::kCancel);
        });
        presenter.presentEnableAccessibilityAccess();
        qunsetenv("WAYLAND_DISPLAY");
    }
    if (!written) {
        std::fprintf(stderr, "tolvan-access-screens: could not write the pictures\n");
        return 1;
    }
    return 0;
}
