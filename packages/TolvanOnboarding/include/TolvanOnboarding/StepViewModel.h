#pragma once

#include <TolvanOnboarding/OnboardingState.h>
#include <TolvanOnboarding/PresentationContext.h>
#include <TolvanOnboarding/ScreenID.h>

#include <Platform/Published.h>

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace TolvanOnboarding {

class BottomSheetViewModel;

// What a step screen reports. The host that builds step screens supplies it;
// each call stands for one event, in the order they happen.
class StepAnalytics {
public:
    virtual ~StepAnalytics() = default;
    virtual void trackPresented() = 0;
    virtual void trackPrimaryButtonTap() = 0;
    virtual void trackSecondaryButtonTap() = 0;
};

// What a step screen may ask of the flow: what any screen may, and raising a
// bottom sheet over itself with the given model.
class StepPresentationContext : public PresentationContext {
public:
    virtual void showBottomSheet(std::shared_ptr<BottomSheetViewModel> viewModel) = 0;
};

// The model of a step screen: a picture, a title, an optional subtitle, one
// or two buttons and an optional close button. Both buttons move the flow on,
// the close button ends it. Subclasses replace the operations to do more,
// such as raising a bottom sheet (presentBottomSheet, which does nothing
// here) when a saved state asks for one.
//
// Main thread only. The flow's builder and the screen's view share it; it
// keeps the context of the screen's last appearance.
class StepViewModel {
public:
    StepViewModel(ScreenID screenID, QImage image, QString title, std::optional<QString> subtitle,
        QString primaryButtonTitle, std::optional<QString> secondaryButtonTitle,
        std::shared_ptr<StepAnalytics> analytics, bool showCloseButton);
    virtual ~StepViewModel();
    StepViewModel(const StepViewModel&) = delete;
    StepViewModel& operator=(const StepViewModel&) = delete;

    const ScreenID screenID;
    Platform::Published<QImage> image;
    Platform::Published<QString> title;
    Platform::Published<std::optional<QString>> subtitle;
    Platform::Published<QString> primaryButtonTitle;
    // None: no secondary button.
    Platform::Published<std::optional<QString>> secondaryButtonTitle;
    const std::shared_ptr<StepAnalytics> analytics;
    const bool showCloseButton;
    // Set by the flow's builder; told when a bottom sheet comes and goes.
    std::function<void(const OnboardingState&)> onStateChanged;
    // The context of the last appearance.
    std::shared_ptr<StepPresentationContext> presentationContext;

    virtual void didAppear(std::shared_ptr<StepPresentationContext> context);
    virtual void closeButtonTapped(StepPresentationContext& context);
    virtual void primaryButtonTapped(StepPresentationContext& context);
    virtual void secondaryButtonTapped(StepPresentationContext& context);
    virtual void presentBottomSheet(StepPresentationContext& context);
    // Raises the sheet again (presentBottomSheet) when the state is this
    // screen's with a sheet and the screen has been shown; else nothing.
    virtual void restoreState(const OnboardingState& state);
};

} // namespace TolvanOnboarding
