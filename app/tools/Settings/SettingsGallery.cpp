// Shows the settings window on each pane, the application picker, the erase
// confirmation and the About window over fakes, and writes each in the
// light and the dark appearance as PNG files into the folder given:
//   tests/e2e/with-xvfb.sh build/app/tolvan-settings-gallery <folder>

#include "../../tests/Settings/SettingsFakes.h"

#include <TolvanApp/AppConfiguration.h>
#include <TolvanApp/RegisteredDefaults.h>
#include <TolvanApp/Settings/AboutView.h>
#include <TolvanApp/Settings/GeneralSettingsPane.h>
#include <TolvanApp/Settings/RulesSettingsPane.h>
#include <TolvanApp/Settings/SettingsWindowController.h>
#include <TolvanApp/Settings/SidebarView.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanCore/CoreConfiguration.h>
#include <TolvanOnboarding/AppIconView.h>
#include <TolvanLogging/LoggingConfiguration.h>
#include <TolvanUI/SwitchToggle.h>
#include <TolvanUI/Window.h>

#include <Platform/AppearancePalette.h>
#include <Platform/DispatchQueue.h>
#include <Platform/NotificationCenter.h>
#include <Platform/SystemAppearanceMonitor.h>
#include <Platform/UserDefaultsImpl.h>

#include <TolvanUI/ControlStyle.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>

namespace {

using namespace Tolvan;

// Walks the settings window through its panes and dialogs, then opens the About window, once in
// each palette. The environment of fakes, temporary defaults and made-up desktop entries is built
// once and shared by both passes, while the two window controllers are made anew in each. Whatever
// a pass changes in the shared fakes must therefore be undone before it ends. Each picture goes
// through capture, which waits in settle, saves the file and reports its path on standard error.
void settle(QWidget& window)
{
    QElapsedTimer waited;
    waited.start();
    // The window handle is null until the native window exists, so it is tested first. A window
    // that is never exposed holds this loop for 3 seconds at most.
    while (waited.elapsed() < 3000 && !(window.windowHandle() && window.windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Counted from the start, not from the exposure: a window exposed at 200 ms gets 3200 ms more,
    // one exposed at 2990 ms gets 410. A window already on the screen also waits the full 3.4
    // seconds, so eighteen pictures take about a minute.
    while (waited.elapsed() < 3400)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool capture(QWidget& window, const QString& path)
{
    settle(window);
    QPixmap shot = window.screen() ? window.screen()->grabWindow(window.winId()) : QPixmap();
    // A grab of the wrong size, compared in device pixels, is discarded for the widget's own
    // rendering.
    if (shot.isNull() || shot.size() != window.size() * shot.devicePixelRatio())
        shot = window.grab();
    const bool written = shot.save(path);
    std::fprintf(stderr, "%s %s\n", written ? "wrote" : "could not write", qPrintable(path));
    return written;
}

// The body must be whole "Key=value" lines, as it is put directly under the group header. The id
// becomes the file's name, and it is by that id that the excluded list below refers to an
// application.
void writeDesktopFile(const QString& folder, const QString& id, const QByteArray& body)
{
    QDir().mkpath(folder);
    QFile file(folder + u'/' + id + QStringLiteral(".desktop"));
    if (file.open(QIODevice::WriteOnly))
        file.write("[Desktop Entry]\nType=Application\n" + body);
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first and so removed last. The data home, the desktop entries and the defaults file
    // are all placed in it.
    QTemporaryDir data;
    // The history slider reads the store's history: a store of its own.
    qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("data")).toUtf8());
    QApplication application(argc, argv);
    TolvanUI::installControlStyle();
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-settings-gallery <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The icon the program sets at start, as the About window shows it.
    QApplication::setWindowIcon(TolvanOnboarding::applicationIcon());
    Platform::SystemAppearanceMonitor monitor;

    // The resolver below is given this folder as its only one, so the pictures do not depend on
    // what is installed on the machine.
    const QString applications = data.filePath(QStringLiteral("applications"));
    writeDesktopFile(applications, QStringLiteral("org.example.Vault"), "Name=Vault\nIcon=dialog-password\n");
    writeDesktopFile(applications, QStringLiteral("org.example.Notes"), "Name=Notes\nIcon=accessories-text-editor\n");
    writeDesktopFile(applications, QStringLiteral("org.example.Terminal"), "Name=Terminal\nIcon=utilities-terminal\n");
    writeDesktopFile(applications, QStringLiteral("org.example.Browser"), "Name=Web Browser\nIcon=web-browser\n");

    // Kept in a file of the temporary folder, so the settings written below do not land in the
    // user's own.
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>(
        std::filesystem::path(data.filePath(QStringLiteral("defaults.json")).toStdString()));
    registerDefaults(*defaults);
    TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::info);
    TolvanAnalytics::analyticsConfiguration().set({ false, defaults });
    TolvanCore::CoreConfiguration core;
    // Asked for after XDG_DATA_HOME was changed; a path taken from the data home before that would
    // lead to the user's store.
    core.storeURL = AppConfiguration::storeURL();
    core.cloudKitContainerIdentifier = "iCloud.app.tolvan.Tolvan";
    core.defaults = defaults;
    TolvanCore::coreConfiguration().set(std::move(core));
    // Three different cases for the list: Vault has a desktop entry, com.example.Missing has
    // neither an entry nor a record, and Target.tcl is known only from the recorded applications.
    Settings::write(*defaults, Settings::excludedApplications(), { "org.example.Vault", "com.example.Missing", "Target.tcl" });
    // A script's window the history saw, which has no desktop entry: its
    // window class and the icon it set.
    QImage scriptIcon(64, 64, QImage::Format_ARGB32_Premultiplied);
    scriptIcon.fill(QColor(0x2e, 0x7d, 0x32));
    // Target.tcl is excluded above and has an icon; Wish.tcl is not excluded and has none.
    const std::vector<ExcludableApplication> recorded {
        { QStringLiteral("Target.tcl"), QStringLiteral("Target.tcl"), QString(), scriptIcon },
        { QStringLiteral("Wish.tcl"), QStringLiteral("Wish.tcl"), QString(), QImage() },
    };

    auto accessibility = std::make_shared<SettingsTesting::FakeAccessibilityService>();
    accessibility->trusted.send(false);
    auto sync = std::make_shared<SettingsTesting::FakeSyncManager>();
    // Sync is switched on in the defaults just below while the manager says it cannot be enabled,
    // so the pane is shown with the two in conflict.
    sync->canEnable = false;
    Settings::write(*defaults, Settings::enableSync(), true);
    std::unique_ptr<Platform::DispatchQueue> scanQueue = Platform::makeSerialQueue(Platform::queueLabel("settings-gallery"));
    Platform::NotificationCenter notifications;

    SettingsEnvironment environment;
    environment.defaults = defaults;
    environment.loginItem = std::make_shared<SettingsTesting::FakeLoginItem>();
    environment.syncManager = sync;
    environment.accessibility = accessibility;
    // Kept under its concrete type because the loop calls setRefusal, and the environment holds
    // the same object.
    auto globalShortcuts = std::make_shared<SettingsTesting::FakeGlobalShortcutMonitor>();
    environment.globalShortcuts = globalShortcuts;
    environment.applications
        = std::make_shared<Platform::ApplicationResolver>(QStringList { applications }, QLocale(QLocale::English));
    environment.recordedApplications = [recorded] { return recorded; };
    environment.presentAccessibilityAccess = [] { };
    environment.openURL = [](const QUrl&) { };
    environment.eraseHistory = [] { };
    environment.mainQueue = &Platform::DispatchQueue::main();
    // The environment gets bare pointers to this queue and to the notification center, so both
    // must outlive every controller made from it; they are declared before the loop for that
    // reason.
    environment.scanQueue = scanQueue.get();
    environment.notificationCenter = &notifications;

    const QPalette light = Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::Aqua));
    const QPalette dark = Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::DarkAqua));
    bool written = true;
    for (const auto& [suffix, palette] : { std::pair { QStringLiteral("light"), light }, std::pair { QStringLiteral("dark"), dark } }) {
        QApplication::setPalette(palette);
        // path("about") in the dark pass gives about-dark.png in the chosen folder.
        const auto path = [&](const char* name) { return folder.filePath(QStringLiteral("%1-%2.png").arg(name, suffix)); };

        SettingsWindowController settings(environment);
        settings.showWindow();
        QWidget& window = *settings.window();
        written &= capture(window, path("settings-general"));

        // Scrolled to the end: the history box, and the band's hairline.
        QScrollBar* scroll = settings.paneContainer()->scrollArea()->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        written &= capture(window, path("settings-general-scrolled"));
        // Back to the top, so the erase button and its alert are not met in a scrolled pane.
        scroll->setValue(0);

        auto* general = dynamic_cast<GeneralSettingsView*>(settings.paneContainer()->paneView());
        if (general != nullptr) {
            // click() returns only after its handlers have run, so the alert must open without
            // blocking for the next line to be reached.
            general->eraseButton()->click();
            if (QMessageBox* alert = general->eraseAlert()) {
                written &= capture(*alert, path("settings-erase-alert"));
                // Closes the alert without confirming, before another pane is chosen.
                alert->reject();
            }
        }

        // Panes are chosen by their row, counted from 0: general, shortcuts, rules. A change of
        // the sidebar's order would put the wrong pane under these file names.
        settings.sidebarView()->list()->setCurrentRow(1);
        written &= capture(window, path("settings-shortcuts"));
        // Another program holds the activation shortcut.
        const TolvanShortcut::Shortcut activation { Settings::kKeyCodeV, Settings::kGlobalShortcutModifiers };
        globalShortcuts->setRefusal(activation, SettingsTesting::FakeGlobalShortcutMonitor::taken());
        written &= capture(window, path("settings-shortcuts-not-working"));
        // The monitor is shared by both passes, so a refusal left here would show in the dark
        // picture of the working shortcuts.
        globalShortcuts->setRefusal(activation, std::nullopt);

        settings.sidebarView()->list()->setCurrentRow(2);
        written &= capture(window, path("settings-rules"));
        if (auto* rules = dynamic_cast<RulesSettingsView*>(settings.paneContainer()->paneView())) {
            // A switch with the keyboard focus, as Tab leaves it.
            window.activateWindow();
            // The focus takes effect only in an active window, hence the call before it. The Tab
            // reason marks the focus as coming from the keyboard.
            rules->autogeneratedToggle()->setFocus(Qt::TabFocusReason);
            written &= capture(window, path("settings-rules-focus"));
            rules->addApplication();
            if (ApplicationPicker* picker = rules->picker()) {
                written &= capture(*picker, path("settings-picker"));
                // Leaves without choosing, so the excluded list in the shared defaults is the same
                // for the next pass.
                picker->reject();
            }
        }
        settings.close(0);

        AboutWindowController about([](const QUrl&) { });
        about.showWindow();
        written &= capture(*about.window(), path("about"));
        about.close(0);
    }
    // The failed files were already named one by one by capture; this only sums up and sets the
    // exit code.
    if (!written) {
        std::fprintf(stderr, "tolvan-settings-gallery: could not write every picture\n");
        return 1;
    }
    return 0;
}
