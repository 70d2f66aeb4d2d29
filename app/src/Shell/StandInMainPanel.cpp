/*
 * Takes the place of the main panel and logs, once per process, that there is none to show.
 */
#include <TolvanApp/Shell/StandInMainPanel.h>

#include <TolvanLogging/InjectedLogger.h>

namespace Tolvan {

void StandInMainPanel::showWindow()
{
    static bool logged = false;
    if (std::exchange(logged, true))
        return;
    TolvanLogging::InjectedLogger logger { "StandInMainPanel" };
    logger->info("The main panel is not part of this build yet");
}

} // namespace Tolvan
