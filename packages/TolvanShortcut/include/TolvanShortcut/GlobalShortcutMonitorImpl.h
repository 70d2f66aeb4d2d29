#pragma once

#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/GlobalShortcutMonitor.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/PassthroughSubject.h>

#include <map>

namespace TolvanShortcut {

// The monitor over the process's hot-key center, resolved on first use and
// kept. Main thread; see GlobalShortcutMonitor.
class GlobalShortcutMonitorImpl final : public GlobalShortcutMonitor {
public:
    GlobalShortcutMonitorImpl() = default;
    ~GlobalShortcutMonitorImpl() override;
    GlobalShortcutMonitorImpl(const GlobalShortcutMonitorImpl&) = delete;
    GlobalShortcutMonitorImpl& operator=(const GlobalShortcutMonitorImpl&) = delete;

    // GlobalShortcutMonitor
    using GlobalShortcutMonitor::registerShortcut;
    Platform::Status registerShortcut(const Shortcut& shortcut, std::function<void()> action, TypeAhead typeAhead) override;
    Platform::Status registerShortcut(const Shortcut& shortcut, const Purpose& purpose, std::function<void()> action,
        TypeAhead typeAhead) override;
    bool isBoundByDesktop() const override;
    std::optional<QString> desktopTrigger(const Shortcut& shortcut) const override;
    bool canConfigureInDesktop() const override;
    void configureInDesktop() override;
    void releaseTypeAhead() override;
    void passTypeAheadTo(QWindow& window) override;
    void unregister(const Shortcut& shortcut) override;
    std::optional<Platform::Error> refusal(const Shortcut& shortcut) const override;
    Platform::Publisher<Shortcut> refusalChanges() const override { return m_refusalChanges.publisher(); }

private:
    void setRefusal(const Shortcut& identity, std::optional<Platform::Error> error);
    // The center, with our observer of the desktop's verdicts set on first use.
    Platform::HotKeyCenter* center() const;

    mutable TolvanDI::Injected<std::shared_ptr<Platform::HotKeyCenter>> m_hotKeyCenter { hotKeyCenter };
    TolvanLogging::InjectedLogger m_logger { "GlobalShortcutMonitorImpl" };
    // By identity: key code, then the four modifiers.
    std::map<std::pair<std::int64_t, std::uint64_t>, Platform::Error> m_refusals;
    Platform::PassthroughSubject<Shortcut> m_refusalChanges;
    mutable bool m_isObserving { false };
};

} // namespace TolvanShortcut
