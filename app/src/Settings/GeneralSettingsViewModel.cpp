/*
 * Backs the general settings with observable values, filled once from the defaults store, the
 * login item and the sync manager. The setters for stored preferences update the observable first
 * and then the defaults, while the login setter takes its value back from the registration. The
 * sync status is derived: it is worked out again when the manager posts a change and when the sync
 * switch is set. Callbacks hold a guard token instead of the model itself, and a token whose guard
 * was invalidated yields null.
 */
#include <TolvanApp/Settings/GeneralSettingsViewModel.h>

#include <TolvanApp/SettingsKeys.h>

#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/NotificationCenter.h>
#include <Platform/UserDefaults.h>

namespace Tolvan {


GeneralSettingsViewModel::GeneralSettingsViewModel(SettingsEnvironment environment)
    : m_environment(std::move(environment))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Platform::UserDefaults& defaults = *m_environment.defaults;
    // Read from the registration itself, not from the defaults, so the switch starts out at what
    // the login item reports.
    m_isOpenAtLoginEnabled.set(m_environment.loginItem->isRegistered());
    m_isSyncEnabled.set(Settings::read(defaults, Settings::enableSync()));
    m_isStatusIconEnabled.set(Settings::read(defaults, Settings::showMenuBarIcon()));
    m_isSoundEffectsEnabled.set(Settings::read(defaults, Settings::enableSoundEffects()));
    m_isDirectZorirEnabled.set(Settings::read(defaults, Settings::enableDirectZorir()));
    m_isZorirAsPlainTextEnabled.set(Settings::read(defaults, Settings::alwaysZorirAsPlainText()));
    // Has to follow the load of m_isSyncEnabled above, which currentSyncStatus() reads.
    m_syncStatus.set(currentSyncStatus());

    // The manager posts on the main queue; the guard drops a post that
    // arrives while this model is being torn down.
    m_cancellables.insert(m_environment.notificationCenter->observe(
        std::string(TolvanCore::SyncManager::kDidChangeStatusNotification), nullptr, [token = m_guard.token()](const Platform::Notification&) {
            if (GeneralSettingsViewModel* self = token.get())
                self->m_syncStatus.set(self->currentSyncStatus());
        }));
    m_cancellables.insert(m_environment.accessibility->trustStatusPublisher().sink(
        [token = m_guard.token()](const bool& isTrusted) {
            if (GeneralSettingsViewModel* self = token.get())
                self->m_isAccessibilityAccessEnabled.set(isTrusted);
        }));
}

GeneralSettingsViewModel::~GeneralSettingsViewModel()
{
    // Invalidated before the subscriptions go, so a callback that still runs finds null. This also
    // covers the block queued by requestAccessibilityAccess(), which is not among the
    // cancellables.
    m_guard.invalidate();
    m_cancellables.clear();
}

std::optional<QString> GeneralSettingsViewModel::currentSyncStatus() const
{
    // The user's choice stands even when the manager refused it; the line
    // then says why nothing syncs.
    if (m_isSyncEnabled.value() && !m_environment.syncManager->isEnabled())
        return Localized::Settings::General::Application::syncUnavailable();
    // Reached when the two agree or the switch is off: with the switch off the manager's own
    // description is shown, whatever it is.
    return m_environment.syncManager->status().localizedDescription();
}

void GeneralSettingsViewModel::setOpenAtLoginEnabled(bool enabled)
{
    const Platform::Status written = m_environment.loginItem->setRegistered(enabled);
    if (written.isError())
        TolvanLogging::InjectedLogger("GeneralSettings")->error("Open at login could not be " + std::string(enabled ? "registered" : "removed") + ": "
            + written.error().description());
    // Asks the registration again instead of storing the argument. If registering fails and no
    // entry exists, the value goes back to false and the switch does not claim what was not done.
    m_isOpenAtLoginEnabled.set(m_environment.loginItem->isRegistered());
}

void GeneralSettingsViewModel::setSyncEnabled(bool enabled)
{
    m_isSyncEnabled.set(enabled);
    Settings::write(*m_environment.defaults, Settings::enableSync(), enabled);
    m_environment.syncManager->setEnabled(enabled);
    if (enabled)
        m_environment.syncManager->sync();
    // Comes last because it compares the switch with the manager's state, and both have just
    // changed.
    m_syncStatus.set(currentSyncStatus());
}

void GeneralSettingsViewModel::setStatusIconEnabled(bool enabled)
{
    m_isStatusIconEnabled.set(enabled);
    Settings::write(*m_environment.defaults, Settings::showMenuBarIcon(), enabled);
}

void GeneralSettingsViewModel::setSoundEffectsEnabled(bool enabled)
{
    m_isSoundEffectsEnabled.set(enabled);
    Settings::write(*m_environment.defaults, Settings::enableSoundEffects(), enabled);
}

void GeneralSettingsViewModel::setDirectZorirEnabled(bool enabled)
{
    m_isDirectZorirEnabled.set(enabled);
    Settings::write(*m_environment.defaults, Settings::enableDirectZorir(), enabled);
}

void GeneralSettingsViewModel::setZorirAsPlainTextEnabled(bool enabled)
{
    m_isZorirAsPlainTextEnabled.set(enabled);
    Settings::write(*m_environment.defaults, Settings::alwaysZorirAsPlainText(), enabled);
}

// The token is checked when the queued block runs, so a model destroyed in the meantime presents
// nothing.
void GeneralSettingsViewModel::requestAccessibilityAccess()
{
    // The screen runs a modal loop of its own; starting it from inside the
    // click that asked would nest it in the button's event.
    m_environment.mainQueue->async([token = m_guard.token()] {
        if (GeneralSettingsViewModel* self = token.get())
            self->m_environment.presentAccessibilityAccess();
    });
}

void GeneralSettingsViewModel::eraseHistory() { m_environment.eraseHistory(); }

bool GeneralSettingsViewModel::needsAccessibilityAccess() const
{
    // With direct Zorir off the answer is false, whether or not access was granted; only on
    // without access gives true.
    return m_isDirectZorirEnabled.value() && !m_isAccessibilityAccessEnabled.value();
}

} // namespace Tolvan
