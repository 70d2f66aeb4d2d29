#include <TolvanCore/CoreConfiguration.h>

#include <Platform/ObjectStoreError.h>
#include <Platform/StoreLock.h>

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <TolvanApp/AppDelegate.h>
#include <TolvanApp/Postgres/SyncPasswordCommand.h>

#include <Platform/SecretStore.h>
#include <Platform/UserDefaults.h>

#include <cstring>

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

// One Tolvan per profile: the store's lock is taken before anything starts
// and kept for the life of the process, so a second start never touches the
// files of the first (its clean-up would delete content being saved).
StoreHold holdStore(std::shared_ptr<Platform::StoreLock>& lock)
{
    auto location = TolvanCore::applicationSupportDirectory();
    if (location)
        location = TolvanCore::makeStoreLocation(*location);
    if (!location) {
        std::fprintf(stderr, "tolvan: %s\n", location.error().message.c_str());
        return StoreHold::Failed;
    }
    auto held = Platform::StoreLock::acquire(*location);
    if (held) {
        lock = std::move(*held);
        return StoreHold::Held;
    }
    if (Platform::hasCode(held.error(), Platform::ObjectStoreErrorCode::StoreInUse)) {
        std::fprintf(stderr, "tolvan: another Tolvan is already running with this profile (store %s); exiting.\n",
            location->c_str());
        return StoreHold::HeldElsewhere;
    }
    std::fprintf(stderr, "tolvan: %s\n", held.error().message.c_str());
    return StoreHold::Failed;
}

} // namespace

int main(int argc, char** argv)
{
    // A command of its own, for a terminal: no display, no store.
    if (argc == 2 && std::strcmp(argv[1], "sync-password") == 0)
        return Tolvan::runSyncPasswordCommand(
            *Platform::UserDefaults::standard(), *Platform::makeSecretStore(), stdin, stdout);
    if (!hasX11Display())
        return EXIT_FAILURE;
    std::shared_ptr<Platform::StoreLock> storeLock;
    switch (holdStore(storeLock)) {
    case StoreHold::Held:
        break;
    case StoreHold::HeldElsewhere:
        return EXIT_SUCCESS;
    case StoreHold::Failed:
        return EXIT_FAILURE;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tolvan");
    QApplication::setOrganizationDomain("tolvan.app");
    QApplication::setQuitOnLastWindowClosed(false);

    Tolvan::AppDelegate delegate;
    QMetaObject::invokeMethod(&application, [&delegate] { delegate.applicationDidFinishLaunching(); },
        Qt::QueuedConnection);
    return QApplication::exec();
}
