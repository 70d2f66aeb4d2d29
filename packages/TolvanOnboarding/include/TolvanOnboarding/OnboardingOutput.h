#pragma once

#include <TolvanShortcut/Shortcut.h>

#include <optional>

namespace TolvanOnboarding {

// The choices the flow hands back to the host.
class OnboardingOutput {
public:
    virtual ~OnboardingOutput() = default;
    virtual bool iCloudSyncIsEnabled() const = 0;
    virtual bool openAtLoginIsEnabled() const = 0;
    virtual std::optional<TolvanShortcut::Shortcut> activationShortcut() const = 0;
};

// The one output of a flow, shared by reference between the setup screen
// (which writes it at Continue) and the finish action (which hands it on).
// Starts as sync off, login off, no shortcut. Main thread only.
class OnboardingOutputImpl final : public OnboardingOutput {
public:
    OnboardingOutputImpl() = default;
    OnboardingOutputImpl(bool iCloudSyncIsEnabled, bool openAtLoginIsEnabled,
        std::optional<TolvanShortcut::Shortcut> activationShortcut)
        : m_iCloudSyncIsEnabled(iCloudSyncIsEnabled)
        , m_openAtLoginIsEnabled(openAtLoginIsEnabled)
        , m_activationShortcut(activationShortcut)
    {
    }

    void setICloudSyncIsEnabled(bool enabled) { m_iCloudSyncIsEnabled = enabled; }
    void setOpenAtLoginIsEnabled(bool enabled) { m_openAtLoginIsEnabled = enabled; }
    void setActivationShortcut(std::optional<TolvanShortcut::Shortcut> shortcut) { m_activationShortcut = shortcut; }

    // OnboardingOutput
    bool iCloudSyncIsEnabled() const override { return m_iCloudSyncIsEnabled; }
    bool openAtLoginIsEnabled() const override { return m_openAtLoginIsEnabled; }
    std::optional<TolvanShortcut::Shortcut> activationShortcut() const override { return m_activationShortcut; }

private:
    bool m_iCloudSyncIsEnabled { false };
    bool m_openAtLoginIsEnabled { false };
    std::optional<TolvanShortcut::Shortcut> m_activationShortcut;
};

} // namespace TolvanOnboarding
