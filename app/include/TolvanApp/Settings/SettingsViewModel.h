#pragma once

#include <TolvanApp/Settings/SettingsEnvironment.h>
#include <TolvanApp/Settings/SettingsPane.h>
#include <TolvanApp/Settings/SidebarViewModel.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>
#include <Platform/WeakGuard.h>

#include <memory>
#include <vector>

namespace Tolvan {

// The settings window's model: the panes (General, Shortcuts, Rules, each
// with its own model, kept while the window lives), the sidebar's model
// made from their items, and the pane the sidebar's selection names. A pane
// whose item changes (General's badge) gets its entry rebuilt without
// being shown again.
//
// Main thread only. Owned by the settings window; releases the panes with it.
class SettingsViewModel final {
public:
    explicit SettingsViewModel(SettingsEnvironment environment);
    // Over panes made elsewhere (tests give their own).
    SettingsViewModel(std::vector<std::unique_ptr<SettingsPane>> panes, std::function<void(const QUrl&)> openURL);
    ~SettingsViewModel();
    SettingsViewModel(const SettingsViewModel&) = delete;
    SettingsViewModel& operator=(const SettingsViewModel&) = delete;

    // Never none once made.
    const Platform::Published<SettingsPane*>& selectedPane() const { return m_selectedPane; }
    SidebarViewModel& sidebarViewModel() { return *m_sidebarViewModel; }
    const std::vector<std::unique_ptr<SettingsPane>>& panes() const { return m_panes; }

private:
    void subscribe();
    std::vector<SidebarItem> currentItems() const;

    std::vector<std::unique_ptr<SettingsPane>> m_panes;
    std::unique_ptr<SidebarViewModel> m_sidebarViewModel;
    Platform::Published<SettingsPane*> m_selectedPane { nullptr };
    Platform::CancellableSet m_cancellables;
    Platform::WeakGuard<SettingsViewModel> m_guard { this };
};

} // namespace Tolvan
