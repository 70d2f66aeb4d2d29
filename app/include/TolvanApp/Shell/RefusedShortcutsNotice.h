#pragma once

#include <TolvanApp/Shell/AppCoordinator.h>

#include <memory>
#include <vector>

class QMessageBox;

namespace Tolvan {

// Tells the user that global shortcuts could not be had at start: each by
// its setting's title and its keys, with why (another program already uses
// the combination, or the desktop refused it), and where to choose another.
// Without it a shortcut the desktop already uses does nothing, and Tolvan
// looks as if it had not started.
//
// Not modal: the program goes on beside it. The caller shows it and keeps
// it. Main thread only; `refused` is not empty.
std::unique_ptr<QMessageBox> makeRefusedShortcutsNotice(const std::vector<AppCoordinator::RefusedShortcut>& refused);

} // namespace Tolvan
