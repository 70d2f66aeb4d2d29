#pragma once

#include <TolvanDI/DI.h>
#include <TolvanRouting/Router.h>

#include <memory>

class QWidget;

namespace Tolvan {

// The plain widget the router presents from: made once, never shown, kept for
// the life of the process (the router holds it only weakly).
std::shared_ptr<QWidget> rootViewController(const TolvanDI::DI&);

// The application's one router. Screens route their own routes through it.
std::shared_ptr<TolvanRouting::Router> router(const TolvanDI::DI&);

} // namespace Tolvan
