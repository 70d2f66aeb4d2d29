#pragma once

#include <TolvanOnboarding/PresentationContext.h>

namespace TolvanOnboarding {

// What a bottom sheet's button actions may ask: what any screen may ask of
// the flow, and closing the sheet. Moving on or finishing also closes it.
class BottomSheetPresentationContext : public PresentationContext {
public:
    virtual void dismissBottomSheet() = 0;
};

} // namespace TolvanOnboarding
