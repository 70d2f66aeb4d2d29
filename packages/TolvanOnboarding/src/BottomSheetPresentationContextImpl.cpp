/*
 * Closes the sheet through the handler it was given and passes requests to move on or finish to
 * the step screen's context. Both close the sheet first and only then lock the weak pointer, so a
 * context gone by that time is skipped.
 */
#include "BottomSheetPresentationContextImpl.h"

#include <TolvanOnboarding/MainPresentationContext.h>

namespace TolvanOnboarding {

BottomSheetPresentationContextImpl::BottomSheetPresentationContextImpl(
    std::weak_ptr<MainPresentationContext> presentationContext, std::function<void()> dismissBottomSheetHandler)
    : m_presentationContext(std::move(presentationContext))
    , m_dismissBottomSheetHandler(std::move(dismissBottomSheetHandler))
{
}

bool BottomSheetPresentationContextImpl::hasNextScreen() const
{
    const auto context = m_presentationContext.lock();
    return context && context->hasNextScreen();
}

void BottomSheetPresentationContextImpl::showNextScreen()
{
    dismissBottomSheet();
    if (const auto context = m_presentationContext.lock())
        context->showNextScreen();
}

void BottomSheetPresentationContextImpl::finish()
{
    dismissBottomSheet();
    if (const auto context = m_presentationContext.lock())
        context->finish();
}

void BottomSheetPresentationContextImpl::dismissBottomSheet()
{
    // Calling an empty std::function throws, so without a handler the dismissal does nothing.
    if (m_dismissBottomSheetHandler)
        m_dismissBottomSheetHandler();
}

} // namespace TolvanOnboarding
