#pragma once

#include <TolvanUI/OSDService.h>

#include <TolvanDI/DI.h>

#include <memory>

namespace TolvanUI {

// The interface kit's registrations.

// The one OSDService of the process, its timers on the main queue. First
// resolved on the main thread.
std::shared_ptr<OSDService> osdService(const TolvanDI::DI&);

} // namespace TolvanUI
