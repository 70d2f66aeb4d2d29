#include <TolvanOnboarding/StepViewModel.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanOnboarding {

StepViewModel::StepViewModel(ScreenID screenID_, QImage image_, QString title_, std::optional<QString> subtitle_,
    QString primaryButtonTitle_, std::optional<QString> secondaryButtonTitle_,
    std::shared_ptr<StepAnalytics> analytics_, bool showCloseButton_)
    : screenID(screenID_)
    , image(std::move(image_))
    , title(std::move(title_))
    , subtitle(std::move(subtitle_))
    , primaryButtonTitle(std::move(primaryButtonTitle_))
    , secondaryButtonTitle(std::move(secondaryButtonTitle_))
    , analytics(std::move(analytics_))
    , showCloseButton(showCloseButton_)
{
}

StepViewModel::~StepViewModel() = default;

void StepViewModel::didAppear(std::shared_ptr<StepPresentationContext> context)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    presentationContext = std::move(context);
    if (analytics)
        analytics->trackPresented();
}

void StepViewModel::closeButtonTapped(StepPresentationContext& context) { context.finish(); }

void StepViewModel::primaryButtonTapped(StepPresentationContext& context)
{
    if (analytics)
        analytics->trackPrimaryButtonTap();
    context.showNextScreen();
}

void StepViewModel::secondaryButtonTapped(StepPresentationContext& context)
{
    if (analytics)
        analytics->trackSecondaryButtonTap();
    context.showNextScreen();
}

void StepViewModel::presentBottomSheet(StepPresentationContext&) { }

void StepViewModel::restoreState(const OnboardingState& state)
{
    if (state.screenID != screenID || !state.hasBottomSheet || !presentationContext)
        return;
    // The call may replace the stored context; keep this one alive through it.
    const std::shared_ptr<StepPresentationContext> context = presentationContext;
    presentBottomSheet(*context);
}

} // namespace TolvanOnboarding
