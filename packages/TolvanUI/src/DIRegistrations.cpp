/*
 * Gets the OSDService from TolvanDI's main-thread singleton, whichever DI is passed.
 */
#include <TolvanUI/DIRegistrations.h>

namespace TolvanUI {

std::shared_ptr<OSDService> osdService(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([] { return std::make_shared<OSDService>(); });
}

} // namespace TolvanUI
