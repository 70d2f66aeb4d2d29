#pragma once

#include <memory>

namespace Tolvan {

class AppCoordinator;
class StackPanelControl;
class StatusItem;

// The windows the start-up and links open, each made where it is built.
// Main thread only.

// A new stack panel, not shown yet.
std::unique_ptr<StackPanelControl> makeStackPanel();
// Opens the what's-new window, or brings the open one forward.
void showWhatsNew();
// The one settings window: opened, or brought forward when open.
void openSettingsWindow();
// The one About window.
void showAboutWindow();
// The tray icon, its click going to the coordinator's toggleMainWindow; the
// caller keeps it for as long as the coordinator lives.
std::unique_ptr<StatusItem> installStatusItem(AppCoordinator& coordinator);

} // namespace Tolvan
