#pragma once

#include <TolvanOnboarding/OnboardingPresenter.h>

namespace Tolvan {

// What the shell uses of the onboarding package, under the names it uses.
using TolvanOnboarding::CustomScreenFactory;
using TolvanOnboarding::OnboardingInput;
using TolvanOnboarding::OnboardingOutput;
using TolvanOnboarding::OnboardingPresenter;
using TolvanOnboarding::OnboardingPresenterFactory;
using TolvanOnboarding::onboardingPresenterFactory;
using TolvanOnboarding::PresentationContext;

} // namespace Tolvan
