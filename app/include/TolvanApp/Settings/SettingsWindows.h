#pragma once

#include <TolvanApp/Settings/SettingsEnvironment.h>

#include <memory>

class QWidget;

namespace TolvanRouting {
class URLRoute;
}

namespace Tolvan {

// The program's own services for the windows: the container's sync
// manager, accessibility service, presenter, link route and list repository,
// the shell's autostart writer, the desktop files of the XDG folders, the
// main queue, one serial queue for application scans and the default
// notification center. Main thread only.
SettingsEnvironment programSettingsEnvironment(std::shared_ptr<Platform::UserDefaults> defaults);

// The two windows the Settings and About slots show, each made anew and
// not yet shown. Main thread only.
//
// The settings window as a top-level widget that owns its controller (and
// so its model and panes) and deletes itself once closed; the caller owns it
// until then.
std::unique_ptr<QWidget> makeSettingsTopLevelWindow(const SettingsEnvironment& environment);
// The About window's content over that window's own router, which must
// outlive the view; the window takes the view as its content.
QWidget* makeAboutContent(TolvanRouting::URLRoute& router);

} // namespace Tolvan
