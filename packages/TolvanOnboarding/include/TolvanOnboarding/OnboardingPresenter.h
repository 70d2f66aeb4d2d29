#pragma once

#include <TolvanOnboarding/CustomScreenFactory.h>
#include <TolvanOnboarding/OnboardingOutput.h>

#include <TolvanShortcut/Shortcut.h>

#include <TolvanDI/DI.h>
#include <TolvanDI/Factory.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace TolvanOnboarding {

class OnboardingPresenter;

// What the host gives the flow.
struct OnboardingInput {
    // The stored activation shortcut; the setup screen starts from it.
    std::optional<TolvanShortcut::Shortcut> activationShortcut;
    // The host's screens, after the built-in ones, in this order.
    std::vector<std::shared_ptr<CustomScreenFactory>> additionalScreens;
    // Called at most once, with the presenter and the choices, when the flow
    // finishes; the host stores the choices and calls close().
    std::function<void(OnboardingPresenter&, const OnboardingOutput&)> completion;
};

// Shows the onboarding window and runs the flow in it. Main thread only.
class OnboardingPresenter {
public:
    virtual ~OnboardingPresenter() = default;
    // Runs the window application-modally; returns only once it is closed.
    virtual void present() = 0;
    virtual void close() = 0;
};

using OnboardingPresenterFactory = TolvanDI::Factory<std::shared_ptr<OnboardingPresenter>, OnboardingInput>;

// Builds the window and the flow (introduction, quick setup, then the host's
// screens) without showing anything.
std::shared_ptr<OnboardingPresenter> makeOnboardingPresenter(OnboardingInput input);

// How the host gets a presenter: a new one, with its own window and flow,
// for every call.
OnboardingPresenterFactory onboardingPresenterFactory(const TolvanDI::DI&);

} // namespace TolvanOnboarding
