#include <TolvanShortcut/GlobalShortcutMonitorImpl.h>

#include <Platform/MainThreadCheck.h>

#include <QWindow>

#include <string>
#include <utility>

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

GlobalShortcutMonitorImpl::~GlobalShortcutMonitorImpl()
{
    if (m_isObserving && *m_hotKeyCenter)
        (*m_hotKeyCenter)->setBindingObserver({});
}

Platform::HotKeyCenter* GlobalShortcutMonitorImpl::center() const
{
    Platform::HotKeyCenter* center = (*m_hotKeyCenter).get();
    if (center && !std::exchange(m_isObserving, true)) {
        auto* self = const_cast<GlobalShortcutMonitorImpl*>(this);
        // Cleared in our destructor: the center may outlive us.
        center->setBindingObserver([self](Platform::HotKey identity, std::optional<Platform::Error> refusal) {
            const Shortcut shortcut(identity.keyCode, identity.modifierFlags);
            if (refusal)
                self->m_logger->error("The desktop did not bind the global shortcut " + describe(shortcut) + ": "
                    + refusal->message);
            const bool hadRefusal = self->refusal(shortcut).has_value();
            self->setRefusal(shortcut, std::move(refusal));
            // The desktop's keys changed without a refusal coming or going.
            if (!hadRefusal && !self->refusal(shortcut))
                self->m_refusalChanges.send(shortcut);
        });
    }
    return center;
}

Platform::Status GlobalShortcutMonitorImpl::registerShortcut(const Shortcut& shortcut, std::function<void()> action,
    TypeAhead typeAhead)
{
    return registerShortcut(shortcut, Purpose {}, std::move(action), typeAhead);
}

Platform::Status GlobalShortcutMonitorImpl::registerShortcut(const Shortcut& shortcut, const Purpose& purpose,
    std::function<void()> action, TypeAhead typeAhead)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Platform::HotKeyCenter* center = this->center();
    // A refused registration is the caller's to show: the shortcut it set up
    // does nothing otherwise, and the user would not know why.
    Platform::Status status = center
        ? center->registerHotKey({ shortcut.keyCode, shortcut.internalModifiers }, purpose, std::move(action), typeAhead)
        : Platform::Error { Platform::HotKeyErrorCode::Unavailable, "There is no X display for global shortcuts" };
    // The desktop's verdict is still to come: an earlier one stands until then.
    if (status && center->binder() == Platform::HotKeyBinder::Desktop)
        return status;
    if (!status)
        m_logger->error("Could not register the global shortcut " + describe(shortcut) + ": " + status.error().message);
    setRefusal(identityOf(shortcut), status ? std::nullopt : std::optional(status.error()));
    return status;
}

bool GlobalShortcutMonitorImpl::isBoundByDesktop() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Platform::HotKeyCenter* center = this->center();
    return center && center->binder() == Platform::HotKeyBinder::Desktop;
}

std::optional<QString> GlobalShortcutMonitorImpl::desktopTrigger(const Shortcut& shortcut) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Platform::HotKeyCenter* center = this->center();
    return center ? center->desktopTrigger({ shortcut.keyCode, shortcut.internalModifiers }) : std::nullopt;
}

bool GlobalShortcutMonitorImpl::canConfigureInDesktop() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Platform::HotKeyCenter* center = this->center();
    return center && center->canConfigureInDesktop();
}

void GlobalShortcutMonitorImpl::configureInDesktop()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (Platform::HotKeyCenter* center = this->center())
        center->configureInDesktop();
}

void GlobalShortcutMonitorImpl::releaseTypeAhead()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (Platform::HotKeyCenter* center = this->center())
        center->releaseTypeAhead();
}

void GlobalShortcutMonitorImpl::passTypeAheadTo(QWindow& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (Platform::HotKeyCenter* center = this->center())
        center->releaseTypeAheadOnFocus(static_cast<std::uint32_t>(window.winId()));
}

void GlobalShortcutMonitorImpl::unregister(const Shortcut& shortcut)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (Platform::HotKeyCenter* center = this->center())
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
