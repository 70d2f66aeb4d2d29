#pragma once

#include <TolvanShortcut/ModifierFlags.h>

#include <QString>

#include <functional>
#include <vector>

namespace TolvanShortcut {

// One item of the application's main menu, as far as shortcuts care.
struct MainMenuItem {
    QString title;
    // As the item carries it: "v" for Command-V; an upper-case letter ("V")
    // implies Shift; empty when the item has none.
    QString keyEquivalent;
    ModifierFlags keyEquivalentModifierMask { ModifierFlags::kCommand };
    std::vector<MainMenuItem> submenu;

    bool operator==(const MainMenuItem&) const = default;
};

// Reads the application's main menu at the moment it is asked.
using MainMenuSource = std::function<std::vector<MainMenuItem>()>;

// The shell installs its main menu here when it makes it, so the shortcut
// validator can tell a shortcut the menu already uses. Until then, and after
// installing an empty source, there is no main menu. Main thread.
void setApplicationMainMenu(MainMenuSource source);
std::vector<MainMenuItem> applicationMainMenu();

} // namespace TolvanShortcut
