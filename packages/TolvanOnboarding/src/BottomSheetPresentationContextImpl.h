#pragma once

#include <TolvanOnboarding/BottomSheetPresentationContext.h>

#include <functional>
#include <memory>

namespace TolvanOnboarding {

class MainPresentationContext;

// The context one press of a sheet's button hands to the model; it lives
// while the action runs. It reaches the step screen's context weakly: once
// that is gone there is no next screen, and moving on or finishing only
// closes the sheet. Main thread only.
class BottomSheetPresentationContextImpl final : public BottomSheetPresentationContext {
public:
    BottomSheetPresentationContextImpl(std::weak_ptr<MainPresentationContext> presentationContext,
        std::function<void()> dismissBottomSheetHandler);

    // PresentationContext
    bool hasNextScreen() const override;
    void showNextScreen() override;
    void finish() override;

    // BottomSheetPresentationContext
    void dismissBottomSheet() override;

private:
    std::weak_ptr<MainPresentationContext> m_presentationContext;
    std::function<void()> m_dismissBottomSheetHandler;
};

} // namespace TolvanOnboarding
