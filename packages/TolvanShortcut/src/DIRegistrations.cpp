#include <TolvanShortcut/DIRegistrations.h>

#include <TolvanShortcut/GlobalShortcutMonitorImpl.h>
#include <TolvanShortcut/ShortcutValidatorImpl.h>

#include <TolvanLogging/InjectedLogger.h>

#include <QDBusConnection>
#include <QtGlobal>

namespace TolvanShortcut {

namespace {

bool isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

std::shared_ptr<Platform::HotKeyCenter> hotKeyCenter(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<Platform::HotKeyCenter> {
        TolvanLogging::InjectedLogger logger { "HotKeyCenter" };
        auto x11 = Platform::makeX11HotKeyCenter();
        // An X11 grab never fires while a Wayland window has the keyboard:
        // there the desktop's portal binds the keys, when it has one. The X11
        // center still names the keys of XWayland's keymap.
        if (isWaylandSession()) {
            auto portal = Platform::makePortalHotKeyCenter(QDBusConnection::sessionBus(),
                x11 ? std::move(x11.value()) : nullptr);
            if (portal) {
                logger->info("Global shortcuts: the desktop's GlobalShortcuts portal");
                return std::move(portal.value());
            }
            logger->info("Global shortcuts: X11 grabs (no GlobalShortcuts portal: " + portal.error().message + ")");
            x11 = Platform::makeX11HotKeyCenter();
        }
        if (!x11) {
            logger->warning("Global shortcuts are unavailable: " + x11.error().message);
            return nullptr;
        }
        return std::move(x11.value());
    });
}


std::shared_ptr<GlobalShortcutMonitor> globalShortcutMonitor(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton(
        []() -> std::shared_ptr<GlobalShortcutMonitor> { return std::make_shared<GlobalShortcutMonitorImpl>(); });
}

std::shared_ptr<ShortcutValidator> shortcutValidator(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([]() -> std::shared_ptr<ShortcutValidator> {
        auto validator = std::make_shared<ShortcutValidatorImpl>();
        validator->setAllowAnyShortcutWithOptionModifier(true);
        return validator;
    });
}

} // namespace TolvanShortcut
