#include <TolvanShortcut/GlobalShortcutMonitorImpl.h>

#include <Platform/MainThreadCheck.h>

#include <QWindow>

#include <string>

namespace TolvanShortcut {

namespace {

std::string describe(const Shortcut& shortcut)
{
    return "key code " + std::to_string(shortcut.keyCode) + " with modifiers " + std::to_string(shortcut.internalModifiers);
}

Shortcut identityOf(const Shortcut& shortcut)
{
    const Platform::HotKey identity = Platform::HotKey { shortcut.keyCode, shortcut.internalModifiers }.identity();
    return Shortcut(identity.keyCode, identity.modifierFlags);
}

} // namespace

Platform::Status GlobalShortcutMonitorImpl::registerShortcut(const Shortcut& shortcut, std::function<void()> action,
    TypeAhead typeAhead)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto& center = *m_hotKeyCenter;
    // A refused registration is the caller's to show: the shortcut it set up
    // does nothing otherwise, and the user would not know why.
    Platform::Status status = center
        ? center->registerHotKey({ shortcut.keyCode, shortcut.internalModifiers }, std::move(action), typeAhead)
        : Platform::Error { Platform::HotKeyErrorCode::Unavailable, "There is no X display for global shortcuts" };
    if (!status)
        m_logger->error("Could not register the global shortcut " + describe(shortcut) + ": " + status.error().message);
    setRefusal(identityOf(shortcut), status ? std::nullopt : std::optional(status.error()));
    return status;
}

void GlobalShortcutMonitorImpl::releaseTypeAhead()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (auto& center = *m_hotKeyCenter)
        center->releaseTypeAhead();
}

void GlobalShortcutMonitorImpl::passTypeAheadTo(QWindow& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (auto& center = *m_hotKeyCenter)
        center->releaseTypeAheadOnFocus(static_cast<std::uint32_t>(window.winId()));
}

void GlobalShortcutMonitorImpl::unregister(const Shortcut& shortcut)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (auto& center = *m_hotKeyCenter)
        center->unregisterHotKey({ shortcut.keyCode, shortcut.internalModifiers });
    setRefusal(identityOf(shortcut), std::nullopt);
}

std::optional<Platform::Error> GlobalShortcutMonitorImpl::refusal(const Shortcut& shortcut) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Shortcut identity = identityOf(shortcut);
    const auto found = m_refusals.find({ identity.keyCode, identity.internalModifiers });
    if (found == m_refusals.end())
        return std::nullopt;
    return found->second;
}

void GlobalShortcutMonitorImpl::setRefusal(const Shortcut& identity, std::optional<Platform::Error> error)
{
    const std::pair key { identity.keyCode, identity.internalModifiers };
    const auto found = m_refusals.find(key);
    const bool hadOne = found != m_refusals.end();
    if (!error && !hadOne)
        return;
    if (error && hadOne && found->second == *error)
        return;
    if (error)
        m_refusals.insert_or_assign(key, *error);
    else
        m_refusals.erase(found);
    m_refusalChanges.send(identity);
}

} // namespace TolvanShortcut
