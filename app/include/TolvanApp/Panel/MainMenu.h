#pragma once

#include <TolvanShortcut/ApplicationMainMenu.h>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace Tolvan {

// The application's main menu: "Tolvan" (the application menu), "File"
// (Close Ctrl+W), "Edit" (Undo Ctrl+Z, Redo Ctrl+Shift+Z, Cut, Copy,
// Zorir, Select All) and "Window" (Minimize Ctrl+M). Linux has no global
// menu bar, so the menu is never shown as a bar. Its window commands become
// shortcuts of the windows that add them (the panel, Settings, About) and
// act on the active window (Close sends it performClose when it has one;
// Undo and Redo go to its undo manager, the store's for the panel;
// Minimize, for a window with a minimize button); so do the application
// menu's Settings (Ctrl+,) and Quit (Ctrl+Q). The editing commands (Cut,
// Copy, Zorir, Select All) leave their keys to the focused widget, which
// answers them itself; chosen from the menu they call its cut, copy, zorir
// or paste, selectAll, found by name.
//
// Main thread only. Built once on the first read and kept for the life of
// the process; a command with nothing to act on does nothing.
QMenu& mainMenu();

// Where the "Tolvan" submenu comes from: called once, when the menu is
// first built; set before that. Without one it is the application menu
// provider's menu.
void setMainMenuApplicationMenuFactory(std::function<std::unique_ptr<QMenu>()> makeApplicationMenu);

// Makes the menu's window commands shortcuts of `window` (and its children).
void addMainMenuShortcuts(QWidget& window);

// The menu as the shortcut validator reads it.
std::vector<TolvanShortcut::MainMenuItem> mainMenuItems(const QMenu& menu);

// Hands the menu to the shortcut validator, so a global shortcut that one of
// its items uses is refused.
void installApplicationMainMenu();

} // namespace Tolvan
