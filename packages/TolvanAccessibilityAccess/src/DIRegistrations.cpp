#include <TolvanAccessibilityAccess/DIRegistrations.h>

#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>

#include <TolvanRouting/EmptyTransition.h>
#include <TolvanRouting/Router.h>

#include <Platform/KeyEventsImpl.h>

namespace TolvanAccessibilityAccess {

std::shared_ptr<AccessibilityService> accessibilityService(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<AccessibilityService> {
        return std::make_shared<AccessibilityServiceImpl>(std::make_shared<Platform::KeyEventsImpl>());
    });
}

std::shared_ptr<TolvanRouting::URLRoute> urlRoute(const TolvanDI::DI&)
{
    auto transition = std::make_shared<TolvanRouting::EmptyTransition>();
    transition->setAnimated(false);
    return std::make_shared<TolvanRouting::Router>(std::move(transition));
}

} // namespace TolvanAccessibilityAccess
