#pragma once

#include <TolvanOnboarding/PresentationContext.h>

#include <memory>

namespace TolvanOnboarding {

class MainPresentationContext;

// What the introduction screen's button may ask of the flow; nothing more
// than any screen.
class IntroductionPresentationContext : public PresentationContext { };

// The introduction's context over the screen's own, held weakly: once that
// is gone, there is no next screen and nothing happens. Made anew for each
// press of the button. Main thread only.
class IntroductionPresentationContextImpl final : public IntroductionPresentationContext {
public:
    explicit IntroductionPresentationContextImpl(std::weak_ptr<MainPresentationContext> presentationContext);

    // PresentationContext
    bool hasNextScreen() const override;
    void showNextScreen() override;
    void finish() override;

private:
    std::weak_ptr<MainPresentationContext> m_presentationContext;
};

} // namespace TolvanOnboarding
