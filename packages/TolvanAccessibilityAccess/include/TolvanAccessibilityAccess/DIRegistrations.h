#pragma once

#include <TolvanAccessibilityAccess/AccessibilityService.h>

#include <TolvanRouting/URLRoute.h>

#include <TolvanDI/DI.h>

#include <memory>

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

} // namespace TolvanAccessibilityAccess
