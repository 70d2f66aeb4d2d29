#include <TolvanApp/Settings/SettingsWindows.h>

#include <TolvanApp/Settings/AboutView.h>
#include <TolvanApp/Settings/SettingsWindowController.h>

namespace Tolvan {

TolvanUI::WindowController* makeSettingsWindow(const SettingsEnvironment& environment)
{
    return new SettingsWindowController(environment);
}

TolvanUI::WindowController* makeAboutWindow(std::function<void(const QUrl&)> openURL)
{
    return new AboutWindowController(std::move(openURL));
}

} // namespace Tolvan
