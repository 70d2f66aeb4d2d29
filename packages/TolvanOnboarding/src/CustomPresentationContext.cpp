/*
 * Wraps another presentation context but ends with its own completion. Moving on goes to the
 * wrapped context while that has a next screen; otherwise finish runs the completion, and the
 * wrapped context's finish is not called.
 */
#include <TolvanOnboarding/CustomPresentationContext.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanOnboarding {

CustomPresentationContext::CustomPresentationContext(std::shared_ptr<PresentationContext> presentationContext,
    std::function<void()> completion)
    : m_presentationContext(std::move(presentationContext))
    , m_completion(std::move(completion))
{
}

bool CustomPresentationContext::hasNextScreen() const
{
    // A null context counts as having no next screen, which also guards the dereference in
    // showNextScreen.
    return m_presentationContext && m_presentationContext->hasNextScreen();
}

void CustomPresentationContext::showNextScreen()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (hasNextScreen())
        m_presentationContext->showNextScreen();
    else
        finish();
}

void CustomPresentationContext::finish()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_completion)
        m_completion();
}

} // namespace TolvanOnboarding
