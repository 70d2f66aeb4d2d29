#pragma once

#include <TolvanDI/DI.h>

namespace Platform {
class Scheduler;
}

namespace TolvanOnboarding {

// Every delay of the flow (the header's icon, a step screen's restore, the
// gallery's timer) runs on this scheduler; tests replace it with a manual one.
Platform::Scheduler* onboardingMainScheduler(const TolvanDI::DI&);

} // namespace TolvanOnboarding
