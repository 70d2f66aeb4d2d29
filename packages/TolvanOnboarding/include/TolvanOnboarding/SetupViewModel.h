#pragma once

#include <TolvanOnboarding/OnboardingOutput.h>
#include <TolvanOnboarding/PresentationContext.h>

#include <TolvanCore/SyncManager.h>
#include <TolvanDI/Injected.h>
#include <TolvanShortcut/Shortcut.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>
#include <Platform/Result.h>

#include <memory>
#include <optional>

namespace TolvanOnboarding {

// The quick-setup screen's choices: login start, sync, the activation
// shortcut. Continue applies sync to the sync manager, writes the choices
// into the flow's output and moves on.
//
// Sync starts off and never turns on by itself: the user switches it on,
// and each switch-on asks the sync layer whether its server can be used. An
// answer of "not usable" with an error raises the alert (cloudKitAvailabilityError)
// while the switch is still on and the screen is shown; an older check's
// late answer, after the switch went off or on again, is dropped.
//
// Main thread only. Shares the output with the flow; resolves the sync
// manager on first use.
class SetupViewModel {
public:
    SetupViewModel(std::shared_ptr<PresentationContext> presentationContext,
        std::optional<TolvanShortcut::Shortcut> activationShortcut, std::shared_ptr<OnboardingOutputImpl> output);
    virtual ~SetupViewModel();
    SetupViewModel(const SetupViewModel&) = delete;
    SetupViewModel& operator=(const SetupViewModel&) = delete;

    Platform::Published<bool>& syncIsEnabled() { return m_syncIsEnabled; }
    Platform::Published<bool>& openAtLoginIsEnabled() { return m_openAtLoginIsEnabled; }
    // Set while the alert is to be shown.
    const Platform::Published<std::optional<Platform::Error>>& cloudKitAvailabilityError() const
    {
        return m_cloudKitAvailabilityError;
    }
    std::optional<TolvanShortcut::Shortcut> activationShortcut() const { return m_activationShortcut; }
    // The recorder's report; reaches the output only at Continue.
    // None when the user removed it in the recorder.
    void setActivationShortcut(std::optional<TolvanShortcut::Shortcut> shortcut) { m_activationShortcut = shortcut; }

    // Whether the screen is on view; a late answer raises no alert otherwise.
    void setIsScreenShown(bool isShown) { m_isScreenShown = isShown; }

    void continueTapped();
    // Continue without moving on: sync applied to the sync manager (and one
    // round asked for), the three choices written into the output.
    void applyChoices();
    // Both alert buttons: sync off, alert gone. There is no account pane to
    // open on Linux, so the view always passes false; true opens nothing more.
    void handleCloudKitAlert(bool openSystemSettings);

private:
    // Runs on every change of the sync switch.
    void syncSwitchChanged(bool isOn);
    void availabilityAnswered(int check, bool isUsable, const std::optional<Platform::Error>& error);

    std::shared_ptr<PresentationContext> m_presentationContext;
    std::optional<TolvanShortcut::Shortcut> m_activationShortcut;
    std::shared_ptr<OnboardingOutputImpl> m_output;
    TolvanDI::Injected<std::shared_ptr<TolvanCore::SyncManager>> m_syncManager;
    Platform::Published<bool> m_syncIsEnabled { false };
    Platform::Published<bool> m_openAtLoginIsEnabled { false };
    Platform::Published<std::optional<Platform::Error>> m_cloudKitAvailabilityError;
    bool m_isScreenShown { false };
    // Numbers the checks; only the latest one's answer counts.
    int m_check { 0 };
    std::shared_ptr<SetupViewModel*> m_lifetime;
    Platform::AnyCancellable m_syncSwitchSubscription;
};

} // namespace TolvanOnboarding
