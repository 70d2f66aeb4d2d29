#pragma once

#include <QString>
#include <QStringList>

namespace Platform {

// Whether an application is a terminal emulator, where Ctrl+V and Ctrl+C do
// not paste and copy (they reach the program in the terminal as ^V and
// interrupt) and Ctrl+Shift+V and Ctrl+Shift+C do. A terminal is known by
// its desktop file's Categories holding "TerminalEmulator", or, for one
// whose window names no desktop file, by its WM_CLASS class name in a small
// table of common terminals (compared without regard to case).
bool isTerminalEmulator(const QStringList& desktopFileCategories, const QString& windowClassName);

} // namespace Platform
