#pragma once

#include <TolvanApp/AppRouter.h>
#include <TolvanApp/ApplicationActivation.h>

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanDI/DI.h>
#include <TolvanRouting/Router.h>
#include <TolvanUI/DIRegistrations.h>

#include <Platform/WorkspaceOpener.h>

#include <memory>

class QWidget;

namespace Tolvan {

// The plain widget the router presents from: made once, never shown, kept for
// the life of the process (the router holds it only weakly).
std::shared_ptr<QWidget> rootViewController(const TolvanDI::DI&);

// The application's one router. Screens route their own routes through it
// and hold it as the plain router; the item lists' editor requests go to
// its editor route.
std::shared_ptr<AppRouter> router(const TolvanDI::DI&);

// The one way into the window the user works in: window activation over
// the desktop's window manager and the one accessibility service. Made on
// the main thread.
std::shared_ptr<ApplicationActivation> applicationActivation(const TolvanDI::DI&);

// The allow-list every link and file the user opens from an item passes,
// in front of the one URL opener.
std::shared_ptr<Platform::WorkspaceOpener> workspaceOpener(const TolvanDI::DI&);

// The one on-screen display of the process: the kit's registration, named
// here with the application's other screens' services (one key path, so
// one instance).
using TolvanUI::osdService;

// The access screens' one presenter, shared by every zorir that has to ask
// for the right to post keys. First resolved on the main thread.
std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter> accessibilityAccessPresenter(
    const TolvanDI::DI&);

} // namespace Tolvan
