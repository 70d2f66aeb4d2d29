#include <TolvanApp/Shell/OnboardingServices.h>

namespace Tolvan {

ImmediateOnboardingPresenter::ImmediateOnboardingPresenter(OnboardingInput input)
    : m_input(std::move(input))
{
}

void ImmediateOnboardingPresenter::present()
{
    // Held while the completion runs: it may drop the last other reference.
    const auto self = shared_from_this();
    if (m_input.completion)
        m_input.completion(*this, TolvanOnboarding::OnboardingOutputImpl { false, false, m_input.activationShortcut });
}

OnboardingPresenterFactory onboardingPresenterFactory(const TolvanDI::DI&)
{
    return { [](OnboardingInput input) -> std::shared_ptr<OnboardingPresenter> {
        return std::make_shared<ImmediateOnboardingPresenter>(std::move(input));
    } };
}

} // namespace Tolvan
