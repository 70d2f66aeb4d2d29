#pragma once

#include <TolvanApp/Settings/SettingsEnvironment.h>

#include <functional>

#include <memory>

class QUrl;
class QWidget;

namespace TolvanRouting {
class URLRoute;
}

namespace TolvanUI {
class WindowController;
}

namespace Tolvan {

// The program's own services for the windows: the container's sync
// manager, accessibility service, presenter, link route and list repository,
// the shell's autostart writer, the desktop files of the XDG folders, the
// main queue, one serial queue for application scans and the default
// notification center. Main thread only.
SettingsEnvironment programSettingsEnvironment(std::shared_ptr<Platform::UserDefaults> defaults);

// The two windows the Settings and About slots show, each made anew; the
// caller owns what it gets (a Qt object, not yet shown). Main thread only.
TolvanUI::WindowController* makeSettingsWindow(const SettingsEnvironment& environment);
TolvanUI::WindowController* makeAboutWindow(std::function<void(const QUrl&)> openURL);

// The same two for a slot that keeps plain widgets: the settings window as
// a top-level widget that owns its controller and deletes itself once
// closed, and the About view over the About window's own router (which
// must outlive the view).
std::unique_ptr<QWidget> makeSettingsTopLevelWindow(const SettingsEnvironment& environment);
QWidget* makeAboutContent(TolvanRouting::URLRoute& router);

} // namespace Tolvan
