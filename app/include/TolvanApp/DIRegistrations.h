#pragma once

#include <TolvanApp/ApplicationActivation.h>

#include <TolvanDI/DI.h>
#include <TolvanRouting/Router.h>

#include <Platform/WorkspaceOpener.h>

#include <memory>

class QWidget;

namespace Tolvan {

// The plain widget the router presents from: made once, never shown, kept for
// the life of the process (the router holds it only weakly).
std::shared_ptr<QWidget> rootViewController(const TolvanDI::DI&);

// The application's one router. Screens route their own routes through it.
std::shared_ptr<TolvanRouting::Router> router(const TolvanDI::DI&);

// The one way into the window the user works in: window activation over
// the desktop's window manager and the one accessibility service. Made on
// the main thread.
std::shared_ptr<ApplicationActivation> applicationActivation(const TolvanDI::DI&);

// The allow-list every link and file the user opens from an item passes,
// in front of the one URL opener.
std::shared_ptr<Platform::WorkspaceOpener> workspaceOpener(const TolvanDI::DI&);

} // namespace Tolvan
