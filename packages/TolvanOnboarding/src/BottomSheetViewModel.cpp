/*
 * Holds the observable values that a bottom sheet displays, and answers both of its buttons by
 * closing the sheet through the context passed in.
 */
#include <TolvanOnboarding/BottomSheetViewModel.h>

#include <TolvanOnboarding/BottomSheetPresentationContext.h>

namespace TolvanOnboarding {

BottomSheetViewModel::BottomSheetViewModel(QString title_, BottomSheetSubtitle subtitle_, QString primaryButtonTitle_,
    std::optional<QString> secondaryButtonTitle_, std::optional<BottomSheetContent> content_)
    : title(std::move(title_))
    , subtitle(std::move(subtitle_))
    , primaryButtonTitle(std::move(primaryButtonTitle_))
    , secondaryButtonTitle(std::move(secondaryButtonTitle_))
    , content(std::move(content_))
{
}

BottomSheetViewModel::~BottomSheetViewModel() = default;

// The sheet view creates the context on the stack for a single tap, so no reference to it may be
// kept after this returns.
void BottomSheetViewModel::primaryButtonTapped(BottomSheetPresentationContext& context)
{
    context.dismissBottomSheet();
}

void BottomSheetViewModel::secondaryButtonTapped(BottomSheetPresentationContext& context)
{
    context.dismissBottomSheet();
}

} // namespace TolvanOnboarding
