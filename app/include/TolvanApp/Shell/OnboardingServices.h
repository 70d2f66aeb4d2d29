#pragma once

#include <TolvanOnboarding/OnboardingPresenter.h>

#include <TolvanDI/DI.h>

#include <memory>

namespace Tolvan {

using TolvanOnboarding::CustomScreenFactory;
using TolvanOnboarding::OnboardingInput;
using TolvanOnboarding::OnboardingOutput;
using TolvanOnboarding::OnboardingPresenter;
using TolvanOnboarding::OnboardingPresenterFactory;
using TolvanOnboarding::PresentationContext;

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
