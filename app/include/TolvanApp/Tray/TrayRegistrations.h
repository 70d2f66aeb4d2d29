#pragma once

#include <TolvanApp/Tray/AppMenuProvider.h>
#include <TolvanApp/Tray/AppRoutes.h>
#include <TolvanApp/Tray/StatusItem.h>

#include <TolvanDI/DI.h>

#include <memory>

namespace Tolvan {

// How the About and Settings windows are made: the placeholders until the
// settings screens register their own.
std::shared_ptr<AppWindowFactory> appWindowFactory(const TolvanDI::DI&);
// The About window's one slot, routed from the application's router.
std::shared_ptr<AboutRoute> aboutRoute(const TolvanDI::DI&);
// The settings window's one slot.
std::shared_ptr<SettingsRoute> settingsRoute(const TolvanDI::DI&);
// The one application menu provider, over the two routes, the application's
// router for links, and the history manager.
std::shared_ptr<AppMenuProvider> appMenuProvider(const TolvanDI::DI&);

// A status item in the desktop's tray with our own images, the history
// manager and the application menu, for the coordinator to keep. Main thread.
std::unique_ptr<StatusItem> makeStatusItem();

} // namespace Tolvan
