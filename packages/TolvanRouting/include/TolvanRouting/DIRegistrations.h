#pragma once

#include <TolvanRouting/URLOpener.h>

#include <TolvanDI/DI.h>

#include <memory>

namespace TolvanRouting {

// The routing package's registrations.

// The one DesktopURLOpener; tests put a recording opener in its place.
std::shared_ptr<URLOpener> urlOpener(const TolvanDI::DI&);

} // namespace TolvanRouting
