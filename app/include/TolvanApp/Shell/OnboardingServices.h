#pragma once

#include <TolvanShortcut/Shortcut.h>

#include <TolvanDI/DI.h>
#include <TolvanDI/Factory.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace Tolvan {

// What the application uses of the onboarding window. The onboarding itself
// (its screens, their look) lives elsewhere; the application reaches it only
// through these types and the `onboardingPresenterFactory` registration.
// Main thread only.

// Identifiers of onboarding screens the application supplies.
namespace OnboardingScreenID {
inline const QString macOSDirectZorir = QStringLiteral("macos_direct_zorir");
}

// The choices the user made.
struct OnboardingOutput {
    bool iCloudSyncIsEnabled { false };
    bool openAtLoginIsEnabled { false };
    std::optional<TolvanShortcut::Shortcut> activationShortcut;
    bool operator==(const OnboardingOutput&) const = default;
};

// Moves the flow on: to the next screen, or to its end when none is left.
class PresentationContext {
public:
    virtual ~PresentationContext() = default;
    virtual void showNextScreen() = 0;
};

// A screen the application adds to the flow.
class CustomScreenFactory {
public:
    virtual ~CustomScreenFactory() = default;
    virtual QString screenID() const = 0;
    // A new view the flow takes over.
    virtual QWidget* buildView(PresentationContext& context) = 0;
};

class OnboardingPresenter;

struct OnboardingInput {
    std::optional<TolvanShortcut::Shortcut> activationShortcut;
    std::vector<std::shared_ptr<CustomScreenFactory>> additionalScreens;
    // Called once with the presenter and the choices when the flow ends.
    std::function<void(OnboardingPresenter&, const OnboardingOutput&)> completion;
};

// Shows the onboarding window (`present`) and closes it (`close`). The
// presenter keeps itself alive while its window is up; its maker need not.
class OnboardingPresenter {
public:
    virtual ~OnboardingPresenter() = default;
    virtual void present() = 0;
    virtual void close() = 0;
};

using OnboardingPresenterFactory = TolvanDI::Factory<std::shared_ptr<OnboardingPresenter>, OnboardingInput>;

// Until the onboarding window exists: `present` completes at once with the
// input's activation shortcut, sync and open-at-login off; `close` has
// nothing to close. Shows nothing, so it stands in without a window.
class ImmediateOnboardingPresenter final : public OnboardingPresenter,
                                           public std::enable_shared_from_this<ImmediateOnboardingPresenter> {
public:
    explicit ImmediateOnboardingPresenter(OnboardingInput input);

    // OnboardingPresenter
    void present() override;
    void close() override { }

private:
    OnboardingInput m_input;
};

// The registration the coordinator makes its onboarding presenter with.
OnboardingPresenterFactory onboardingPresenterFactory(const TolvanDI::DI&);

} // namespace Tolvan
