#pragma once

#include <TolvanOnboarding/OnboardingPresenter.h>

#include <TolvanUI/WindowController.h>

#include <memory>

namespace TolvanOnboarding {

class NavigationView;

// The onboarding window: titled "Tolvan", 544 × 652, with no close,
// minimise or zoom asked of the window manager, centred and
// application-modal each time it is presented.
//
// Main thread only. Owns its window controller (and so the window and the
// flow in it). The flow's finish action holds the presenter weakly: a
// presenter released before the flow ends skips the host's completion.
class OnboardingPresenterImpl final : public OnboardingPresenter {
public:
    explicit OnboardingPresenterImpl(std::unique_ptr<TolvanUI::WindowController> windowController);
    ~OnboardingPresenterImpl() override;

    TolvanUI::WindowController& windowController() { return *m_windowController; }
    NavigationView* navigationView() const;

    // OnboardingPresenter
    void present() override;
    void close() override;

private:
    std::unique_ptr<TolvanUI::WindowController> m_windowController;
};

} // namespace TolvanOnboarding
