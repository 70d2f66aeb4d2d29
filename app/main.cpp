#include <TolvanCore/CoreConfiguration.h>

#include <Platform/AppearancePalette.h>
#include <Platform/HeapReturn.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/SqliteConnection.h>
#include <Platform/StoreLock.h>

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <TolvanApp/AppDelegate.h>
#include <TolvanApp/Postgres/SyncPasswordCommand.h>
#include <TolvanApp/Shell/AppCoordinator.h>
#include <TolvanApp/Shell/ApplicationBus.h>
#include <TolvanApp/Shell/ApplicationQuit.h>
#include <TolvanApp/Shell/AutomationCommandLine.h>
#include <TolvanApp/Shell/CommandLine.h>
#include <TolvanApp/Shell/QuitSignals.h>
#include <TolvanOnboarding/AppIconView.h>
#include <TolvanUI/ControlStyle.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <Platform/SecretStore.h>
#include <Platform/UserDefaults.h>

#include <filesystem>
#include <optional>

namespace {

// Qt aborts when it cannot reach a display; answer with a clear message
// instead. Global hot keys, keystroke posting and the front application need
// X11, so the program always runs on Qt's xcb platform (under XWayland too).
bool hasX11Display()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "tolvan: no X11 display: DISPLAY is not set. Tolvan needs an X11 session "
                             "(Xorg, or XWayland).\n");
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!connected)
        std::fprintf(stderr, "tolvan: cannot connect to the X11 display \"%s\".\n", display);
    return connected;
}

enum class StoreHold { Held, HeldElsewhere, Failed };

// The store file of this profile, its folder made ready; empty after a
// message when it cannot be.
std::filesystem::path profileStoreFile()
{
    auto location = TolvanCore::applicationSupportDirectory();
    if (location)
        location = TolvanCore::makeStoreLocation(*location);
    if (!location) {
        std::fprintf(stderr, "tolvan: %s\n", location.error().message.c_str());
        return {};
    }
    return std::move(*location);
}

// One Tolvan per profile: the store's lock is taken before anything starts
// and kept for the life of the process, so a second start never touches the
// files of the first (its clean-up would delete content being saved).
StoreHold holdStore(const std::filesystem::path& location, std::shared_ptr<Platform::StoreLock>& lock)
{
    auto held = Platform::StoreLock::acquire(location);
    if (held) {
        lock = std::move(*held);
        return StoreHold::Held;
    }
    if (Platform::hasCode(held.error(), Platform::ObjectStoreErrorCode::StoreInUse)) {
        std::fprintf(stderr, "tolvan: another Tolvan is already running with this profile (store %s); exiting.\n",
            location.c_str());
        return StoreHold::HeldElsewhere;
    }
    std::fprintf(stderr, "tolvan: %s\n", held.error().message.c_str());
    return StoreHold::Failed;
}

// The automation commands: one call to the running Tolvan, no display.
int runAutomationCommand(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return Tolvan::AutomationCommandLine::run(QCoreApplication::arguments().mid(1), stdout, stderr);
}

// The defaults write their file on a thread of their own and live until the
// process ends: whichever way main returns, what is pending is written first.
struct DefaultsFlushOnReturn {
    DefaultsFlushOnReturn() = default;
    DefaultsFlushOnReturn(const DefaultsFlushOnReturn&) = delete;
    DefaultsFlushOnReturn& operator=(const DefaultsFlushOnReturn&) = delete;
    ~DefaultsFlushOnReturn() { Platform::UserDefaults::synchronizeAll(); }
};

} // namespace

int main(int argc, char** argv)
{
    Platform::returnFreedMemoryPromptly();
    const DefaultsFlushOnReturn flushDefaults;
    QStringList arguments;
    for (int at = 1; at < argc; ++at)
        arguments.push_back(QString::fromLocal8Bit(argv[at]));
    const Tolvan::CommandLine commandLine = Tolvan::CommandLine::parse(arguments);
    switch (commandLine.action) {
    case Tolvan::CommandLine::Action::Start:
    case Tolvan::CommandLine::Action::OpenLink:
    case Tolvan::CommandLine::Action::ToggleStack:
        break;
    case Tolvan::CommandLine::Action::Help:
        Tolvan::printText(stdout, Tolvan::commandLineUsage());
        return EXIT_SUCCESS;
    case Tolvan::CommandLine::Action::UsageError:
        return Tolvan::reportUsageError(stderr, commandLine.problem);
    // A command of its own, for a terminal: no display, no store.
    case Tolvan::CommandLine::Action::SyncPassword:
        return Tolvan::runSyncPasswordCommand(
            *Platform::UserDefaults::standard(), *Platform::makeSecretStore(), stdin, stdout);
    case Tolvan::CommandLine::Action::Automation:
        return runAutomationCommand(argc, argv);
    }
    if (!hasX11Display())
        return EXIT_FAILURE;
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tolvan");
    QApplication::setOrganizationDomain("tolvan.app");
    // Every window carries Tolvan's mark, also where no icon theme has it.
    QApplication::setWindowIcon(TolvanOnboarding::applicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvan"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Check boxes and radio buttons that stand out on dark windows too.
    TolvanUI::installControlStyle();
    // Selected text in menus and dialogs as legible as in our own views.
    Platform::keepApplicationPaletteLegible();

    std::optional<QString> link;
    if (commandLine.action == Tolvan::CommandLine::Action::OpenLink)
        link = commandLine.link;

    const std::filesystem::path storeFile = profileStoreFile();
    if (storeFile.empty())
        return EXIT_FAILURE;
    const QString profileService = Tolvan::Bus::profileServiceName(storeFile);

    // One Tolvan per profile: a second start hands its link, or a reopen, to
    // the first of its profile and ends. Another profile runs beside it.
    std::unique_ptr<Tolvan::AppDelegate> delegate;
    Tolvan::ApplicationBus bus(
        profileService,
        [&delegate](const QString& url) {
            if (delegate)
                delegate->handleURL(url);
        },
        [&delegate] {
            if (delegate)
                delegate->applicationShouldHandleReopen();
        });
    // A holder that does not answer may be a Tolvan that just ended, whose
    // name the bus has not let go yet: ask again for a moment.
    Tolvan::InstanceClaim claim = bus.claim();
    const bool togglesStack = commandLine.action == Tolvan::CommandLine::Action::ToggleStack;
    bus.setToggleStack([&delegate] {
        if (delegate)
            delegate->coordinator().toggleTolvanStack();
    });
    for (int attempt = 0; claim == Tolvan::InstanceClaim::HeldElsewhere && attempt < 20; ++attempt) {
        if (togglesStack && Tolvan::ApplicationBus::forwardStackToggle(profileService))
            return EXIT_SUCCESS;
        if (!togglesStack && Tolvan::ApplicationBus::forward(profileService, link)) {
            std::fprintf(stderr, link ? "tolvan: another Tolvan is already running; the link was handed to it.\n"
                                      : "tolvan: another Tolvan is already running; it shows its panel.\n");
            return EXIT_SUCCESS;
        }
        QThread::msleep(100);
        claim = bus.claim();
    }
    switch (claim) {
    case Tolvan::InstanceClaim::Claimed:
        break;
    case Tolvan::InstanceClaim::HeldElsewhere:
        std::fprintf(stderr, "tolvan: another Tolvan holds this profile's name but does not answer; exiting.\n");
        return EXIT_FAILURE;
    case Tolvan::InstanceClaim::NoBus:
        std::fprintf(stderr, "tolvan: no session bus: running alone; links and automation cannot reach this Tolvan.\n");
        break;
    }

    std::shared_ptr<Platform::StoreLock> storeLock;
    switch (holdStore(storeFile, storeLock)) {
    case StoreHold::Held:
        break;
    case StoreHold::HeldElsewhere:
        return EXIT_SUCCESS;
    case StoreHold::Failed:
        return EXIT_FAILURE;
    }

    delegate = std::make_unique<Tolvan::AppDelegate>();
    // Every way out (the menu's Quit, Ctrl+Q, the tray, a signal at logout)
    // is one quit, which closes (and saves) the open editors first.
    Tolvan::QuitSignals quitSignals([] { Tolvan::quitApplication(); });
    QMetaObject::invokeMethod(
        &application,
        [&delegate, link, togglesStack] {
            delegate->applicationDidFinishLaunching();
            if (link)
                delegate->handleURL(*link);
            if (togglesStack)
                delegate->coordinator().toggleTolvanStack();
        },
        Qt::QueuedConnection);
    const int status = QApplication::exec();
    delegate->stopBackgroundWork();
    delegate.reset();
    // Nothing is left beside the store and the index: every log is copied
    // into its file and emptied, and nothing writes to one again (a failure
    // is logged by the layer; the next start reads what a log still holds).
    (void)Platform::SqliteConnection::finishWritingAtExit();
    return status;
}
