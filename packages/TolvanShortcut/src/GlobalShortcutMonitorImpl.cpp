#include <TolvanShortcut/GlobalShortcutMonitorImpl.h>

#include <Platform/MainThreadCheck.h>

#include <string>

namespace TolvanShortcut {

namespace {

std::string describe(const Shortcut& shortcut)
{
    return "key code " + std::to_string(shortcut.keyCode) + " with modifiers " + std::to_string(shortcut.internalModifiers);
}

} // namespace

Platform::Status GlobalShortcutMonitorImpl::registerShortcut(const Shortcut& shortcut, std::function<void()> action)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto& center = *m_hotKeyCenter;
    // A refused registration is the caller's to show: the shortcut it set up
    // does nothing otherwise, and the user would not know why.
    Platform::Status status = center
        ? center->registerHotKey({ shortcut.keyCode, shortcut.internalModifiers }, std::move(action))
        : Platform::Error { Platform::HotKeyErrorCode::Unavailable, "There is no X display for global shortcuts" };
    if (!status)
        m_logger->error("Could not register the global shortcut " + describe(shortcut) + ": " + status.error().message);
    return status;
}

void GlobalShortcutMonitorImpl::unregister(const Shortcut& shortcut)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (auto& center = *m_hotKeyCenter)
        center->unregisterHotKey({ shortcut.keyCode, shortcut.internalModifiers });
}

} // namespace TolvanShortcut
