#pragma once

#include <TolvanOnboarding/StepViewModel.h>

#include <functional>
#include <memory>

namespace TolvanOnboarding {

class MainPresentationContext;

// The context a step screen hands its model on each appearance and button
// press. It moves on or ends the flow as the screen's own context does and
// hands sheet models to the screen; it reaches the screen's context weakly,
// so once that is gone there is no next screen and nothing moves. Main
// thread only.
class StepPresentationContextImpl final : public StepPresentationContext {
public:
    StepPresentationContextImpl(std::weak_ptr<MainPresentationContext> presentationContext,
        std::function<void(std::shared_ptr<BottomSheetViewModel>)> showBottomSheetHandler);

    // PresentationContext
    bool hasNextScreen() const override;
    void showNextScreen() override;
    void finish() override;

    // StepPresentationContext
    void showBottomSheet(std::shared_ptr<BottomSheetViewModel> viewModel) override;

private:
    std::weak_ptr<MainPresentationContext> m_presentationContext;
    std::function<void(std::shared_ptr<BottomSheetViewModel>)> m_showBottomSheetHandler;
};

} // namespace TolvanOnboarding
