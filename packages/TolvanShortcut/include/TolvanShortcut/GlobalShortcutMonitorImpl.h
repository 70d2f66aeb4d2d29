#pragma once

#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/GlobalShortcutMonitor.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

namespace TolvanShortcut {

// The monitor over the process's hot-key center, resolved on first use and
// kept. Main thread; see GlobalShortcutMonitor.
class GlobalShortcutMonitorImpl final : public GlobalShortcutMonitor {
public:
    GlobalShortcutMonitorImpl() = default;
    GlobalShortcutMonitorImpl(const GlobalShortcutMonitorImpl&) = delete;
    GlobalShortcutMonitorImpl& operator=(const GlobalShortcutMonitorImpl&) = delete;

    // GlobalShortcutMonitor
    Platform::Status registerShortcut(const Shortcut& shortcut, std::function<void()> action) override;
    void unregister(const Shortcut& shortcut) override;

private:
    TolvanDI::Injected<std::shared_ptr<Platform::HotKeyCenter>> m_hotKeyCenter { hotKeyCenter };
    TolvanLogging::InjectedLogger m_logger { "GlobalShortcutMonitorImpl" };
};

} // namespace TolvanShortcut
