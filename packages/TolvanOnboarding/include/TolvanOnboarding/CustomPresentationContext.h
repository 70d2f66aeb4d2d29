#pragma once

#include <TolvanOnboarding/PresentationContext.h>

#include <functional>
#include <memory>

namespace TolvanOnboarding {

// The context a custom screen gets: it moves on through the screen's own
// context while a screen follows, and otherwise runs the flow's finish
// action, so a custom screen never closes the window itself. Main thread only.
class CustomPresentationContext final : public PresentationContext {
public:
    CustomPresentationContext(std::shared_ptr<PresentationContext> presentationContext, std::function<void()> completion);

    const std::shared_ptr<PresentationContext>& presentationContext() const { return m_presentationContext; }

    // PresentationContext
    bool hasNextScreen() const override;
    void showNextScreen() override;
    void finish() override;

private:
    std::shared_ptr<PresentationContext> m_presentationContext;
    std::function<void()> m_completion;
};

} // namespace TolvanOnboarding
