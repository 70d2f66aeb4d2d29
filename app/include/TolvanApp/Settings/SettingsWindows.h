#pragma once

#include <TolvanApp/Settings/SettingsEnvironment.h>

#include <functional>

class QUrl;

namespace TolvanUI {
class WindowController;
}

namespace Tolvan {

// The two windows the Settings and About slots show, each made anew; the
// caller owns what it gets (a Qt object, not yet shown). Main thread only.
TolvanUI::WindowController* makeSettingsWindow(const SettingsEnvironment& environment);
TolvanUI::WindowController* makeAboutWindow(std::function<void(const QUrl&)> openURL);

} // namespace Tolvan
