#pragma once

#include <QString>

namespace TolvanShortcut {

// A shortcut as Linux reads it, from the model's texts: the modifier symbols
// (in any order) by name, Super first and then as Qt orders Ctrl, Alt and
// Shift, each followed by "+", then the key, symbol keys by Qt's names for
// them ("Super+Shift+V", "Ctrl+[", "Alt+Return").
QString linuxShortcutText(const QString& modifierSymbols, const QString& keyName);

} // namespace TolvanShortcut
