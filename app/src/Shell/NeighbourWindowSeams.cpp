#include <TolvanApp/Shell/ShellWindows.h>

#include <TolvanLogging/InjectedLogger.h>

namespace Tolvan {

// The settings window, the About window and the tray are built beside the
// shell; until they are part of the build these entry points only say so.

void openSettingsWindow()
{
    TolvanLogging::InjectedLogger logger { "ShellWindows" };
    logger->info("The settings window is not part of this build yet");
}

void showAboutWindow()
{
    TolvanLogging::InjectedLogger logger { "ShellWindows" };
    logger->info("The About window is not part of this build yet");
}

void installStatusItem(AppCoordinator&)
{
}

} // namespace Tolvan
