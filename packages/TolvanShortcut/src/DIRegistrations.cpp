#include <TolvanShortcut/DIRegistrations.h>

#include <TolvanShortcut/GlobalShortcutMonitorImpl.h>
#include <TolvanShortcut/ShortcutValidatorImpl.h>

#include <TolvanLogging/InjectedLogger.h>

namespace TolvanShortcut {

std::shared_ptr<Platform::HotKeyCenter> hotKeyCenter(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<Platform::HotKeyCenter> {
        auto center = Platform::makeX11HotKeyCenter();
        if (!center) {
            TolvanLogging::InjectedLogger logger { "HotKeyCenter" };
            logger->warning("Global shortcuts are unavailable: " + center.error().message);
            return nullptr;
        }
        return std::move(center.value());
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
