#include "StepPresentationContextImpl.h"

#include <TolvanOnboarding/MainPresentationContext.h>

namespace TolvanOnboarding {

StepPresentationContextImpl::StepPresentationContextImpl(std::weak_ptr<MainPresentationContext> presentationContext,
    std::function<void(std::shared_ptr<BottomSheetViewModel>)> showBottomSheetHandler)
    : m_presentationContext(std::move(presentationContext))
    , m_showBottomSheetHandler(std::move(showBottomSheetHandler))
{
}

bool StepPresentationContextImpl::hasNextScreen() const
{
    const auto context = m_presentationContext.lock();
    return context && context->hasNextScreen();
}

void StepPresentationContextImpl::showNextScreen()
{
    if (const auto context = m_presentationContext.lock())
        context->showNextScreen();
}

void StepPresentationContextImpl::finish()
{
    if (const auto context = m_presentationContext.lock())
        context->finish();
}

void StepPresentationContextImpl::showBottomSheet(std::shared_ptr<BottomSheetViewModel> viewModel)
{
    if (m_showBottomSheetHandler)
        m_showBottomSheetHandler(std::move(viewModel));
}

} // namespace TolvanOnboarding
