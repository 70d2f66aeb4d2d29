/*
 * Provides the main scheduler as onboarding's scheduler; callers must not delete it.
 */
#include <TolvanOnboarding/DIRegistrations.h>

#include <Platform/Scheduler.h>

namespace TolvanOnboarding {

Platform::Scheduler* onboardingMainScheduler(const TolvanDI::DI&) { return &Platform::Scheduler::main(); }

} // namespace TolvanOnboarding
