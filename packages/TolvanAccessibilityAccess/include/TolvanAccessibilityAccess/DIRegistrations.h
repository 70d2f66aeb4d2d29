#pragma once

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanAccessibilityAccess/FrontApplications.h>

#include <TolvanRouting/URLRoute.h>

#include <TolvanDI/DI.h>

#include <functional>
#include <memory>

class QWidget;

namespace TolvanAccessibilityAccess {

// The accessibility-access package's registrations.

// The one AccessibilityService of the process, posting through X11 on a
// connection of its own, its trust timers on the main queue. First resolved
// on the main thread.
std::shared_ptr<AccessibilityService> accessibilityService(const TolvanDI::DI&);

// A new router on each resolution, with a root transition that shows nothing
// (an EmptyTransition, not animated): the access screens open their help
// page through it.
std::shared_ptr<TolvanRouting::URLRoute> urlRoute(const TolvanDI::DI&);

// The applications in front, over the desktop's workspace; one for the
// process, first resolved on the main thread.
std::shared_ptr<FrontApplications> frontApplications(const TolvanDI::DI&);

// A new presenter on every call.
std::unique_ptr<AccessibilityAccessPresenter> makeAccessibilityAccessPresenter();

// The onboarding's access screen: given the completion, a new widget that
// owns its view model (configuration onboarding) and hands it the result.
// The caller owns the widget.
using OnboardingAccessViewFactory = std::function<QWidget*(std::function<void(EnableAccessibilityAccessResult)>)>;
OnboardingAccessViewFactory makeOnboardingAccessView();

} // namespace TolvanAccessibilityAccess
