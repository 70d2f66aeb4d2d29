#pragma once

#include <TolvanApp/Settings/SettingsEnvironment.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>
#include <Platform/WeakGuard.h>

#include <QString>

#include <optional>

namespace Tolvan {

// The General pane's state: the application switches, where picked items
// go, and the sync status and accessibility trust it follows. It reads every
// setting once, when made, and writes each change at once, running the
// change's effect right after (the login item, the sync manager). Only the
// sync status and the trust follow outside changes while it lives.
//
// Main thread only. Made by the settings window's model and released with
// it; its subscriptions and its pending access request end with it (weak
// guard), so a notification or turn that comes later touches nothing.
class GeneralSettingsViewModel final {
public:
    explicit GeneralSettingsViewModel(SettingsEnvironment environment);
    ~GeneralSettingsViewModel();
    GeneralSettingsViewModel(const GeneralSettingsViewModel&) = delete;
    GeneralSettingsViewModel& operator=(const GeneralSettingsViewModel&) = delete;

    const Platform::Published<bool>& isOpenAtLoginEnabled() const { return m_isOpenAtLoginEnabled; }
    const Platform::Published<bool>& isSyncEnabled() const { return m_isSyncEnabled; }
    // The line beside the sync switch; none when there is nothing to say.
    const Platform::Published<std::optional<QString>>& syncStatus() const { return m_syncStatus; }
    const Platform::Published<bool>& isStatusIconEnabled() const { return m_isStatusIconEnabled; }
    const Platform::Published<bool>& isSoundEffectsEnabled() const { return m_isSoundEffectsEnabled; }
    const Platform::Published<bool>& isDirectZorirEnabled() const { return m_isDirectZorirEnabled; }
    const Platform::Published<bool>& isAccessibilityAccessEnabled() const { return m_isAccessibilityAccessEnabled; }
    const Platform::Published<bool>& isZorirAsPlainTextEnabled() const { return m_isZorirAsPlainTextEnabled; }

    // Registers or removes the autostart entry, then shows what is there.
    void setOpenAtLoginEnabled(bool enabled);
    // Stores the choice, enables or disables the manager, and syncs once
    // when switched on. The choice stays even when the manager refuses.
    void setSyncEnabled(bool enabled);
    void setStatusIconEnabled(bool enabled);
    void setSoundEffectsEnabled(bool enabled);
    void setDirectZorirEnabled(bool enabled);
    void setZorirAsPlainTextEnabled(bool enabled);

    // Shows the enable-accessibility-access screen on the next main turn.
    void requestAccessibilityAccess();
    // Empties the history; items on a pinboard stay there.
    void eraseHistory();

    // Direct zorir is chosen but this session does not allow posting keys.
    bool needsAccessibilityAccess() const;

private:
    std::optional<QString> currentSyncStatus() const;

    SettingsEnvironment m_environment;
    Platform::Published<bool> m_isOpenAtLoginEnabled;
    Platform::Published<bool> m_isSyncEnabled;
    Platform::Published<std::optional<QString>> m_syncStatus;
    Platform::Published<bool> m_isStatusIconEnabled;
    Platform::Published<bool> m_isSoundEffectsEnabled;
    Platform::Published<bool> m_isDirectZorirEnabled;
    Platform::Published<bool> m_isAccessibilityAccessEnabled { true };
    Platform::Published<bool> m_isZorirAsPlainTextEnabled;
    Platform::CancellableSet m_cancellables;
    Platform::WeakGuard<GeneralSettingsViewModel> m_guard { this };
};

} // namespace Tolvan
