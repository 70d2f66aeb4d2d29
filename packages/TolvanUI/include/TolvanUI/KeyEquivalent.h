#pragma once

#include <QKeySequence>
#include <QString>

#include <cstdint>

namespace TolvanUI {

// The key sequence of a menu key equivalent in the stored form: one character
// (a capital letter implies Shift; "\r", "\t", escape, backspace and the
// arrow, delete and F1–F12 function-key characters name those keys) and the
// stored modifier bits, which map as Command → Ctrl, Option → Alt,
// Control → Super, Shift → Shift. Empty for an empty or unknown equivalent.
QKeySequence keySequence(const QString& keyEquivalent, std::uint64_t modifierMask);

// How a key sequence reads in menus: Qt's native text, with the Super key
// named "Super" and written first ("Ctrl+1", "Super+Shift+V").
QString keySequenceText(const QKeySequence& sequence);

} // namespace TolvanUI
