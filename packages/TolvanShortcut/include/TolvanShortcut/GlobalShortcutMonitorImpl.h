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
    GlobalShortcutMonitorImpl(const GlobalShortcutMonitorImpl&) = delete;
    GlobalShortcutMonitorImpl& operator=(const GlobalShortcutMonitorImpl&) = delete;

    // GlobalShortcutMonitor
    using GlobalShortcutMonitor::registerShortcut;
    Platform::Status registerShortcut(const Shortcut& shortcut, std::function<void()> action, TypeAhead typeAhead) override;
    void releaseTypeAhead() override;
    void passTypeAheadTo(QWindow& window) override;
    void unregister(const Shortcut& shortcut) override;
    std::optional<Platform::Error> refusal(const Shortcut& shortcut) const override;
    Platform::Publisher<Shortcut> refusalChanges() const override { return m_refusalChanges.publisher(); }

private:
    void setRefusal(const Shortcut& identity, std::optional<Platform::Error> error);

    TolvanDI::Injected<std::shared_ptr<Platform::HotKeyCenter>> m_hotKeyCenter { hotKeyCenter };
    TolvanLogging::InjectedLogger m_logger { "GlobalShortcutMonitorImpl" };
    // By identity: key code, then the four modifiers.
    std::map<std::pair<std::int64_t, std::uint64_t>, Platform::Error> m_refusals;
    Platform::PassthroughSubject<Shortcut> m_refusalChanges;
};

} // namespace TolvanShortcut
