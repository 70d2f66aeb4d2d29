/*
 * Opens the settings and About windows through routes resolved from the container, and ties a
 * click on the tray item to the main window.
 */
#include <TolvanApp/Shell/ShellWindows.h>

#include <TolvanApp/Shell/AppCoordinator.h>
#include <TolvanApp/Tray/AppRoutes.h>
#include <TolvanApp/Tray/StatusItem.h>
#include <TolvanApp/Tray/TrayRegistrations.h>

#include <TolvanDI/DI.h>

namespace Tolvan {

void openSettingsWindow()
{
    TolvanDI::DI::resolve(settingsRoute)->showSettings();
}

void showAboutWindow()
{
    TolvanDI::DI::resolve(aboutRoute)->showAbout();
}

std::unique_ptr<StatusItem> installStatusItem(AppCoordinator& coordinator)
{
    auto item = makeStatusItem();
    // Held by reference: the coordinator must outlive the item.
    item->onClick = [&coordinator] { coordinator.toggleMainWindow(); };
    return item;
}

} // namespace Tolvan
