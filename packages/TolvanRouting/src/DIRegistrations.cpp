/*
 * Registers the desktop opener with the container as one instance shared by its users.
 */
#include <TolvanRouting/DIRegistrations.h>

namespace TolvanRouting {

std::shared_ptr<URLOpener> urlOpener(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([]() -> std::shared_ptr<URLOpener> { return std::make_shared<DesktopURLOpener>(); });
}

} // namespace TolvanRouting
