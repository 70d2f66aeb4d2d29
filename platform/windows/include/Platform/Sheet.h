#pragma once

#include <functional>

class QWidget;

namespace Platform {

// A sheet is a window-modal dialog over its parent window: it blocks input
// to the parent (not to other windows), and is centred on it.
//
// Main thread only. The sheet widget stays owned by whoever owned it before:
// it becomes the parent's child while attached (so it goes with a parent
// that is destroyed meanwhile) and gets its former parent and flags back when
// it ends. A parent holds one sheet at a time; beginning a second one
// on it is refused (returns false) and changes nothing.
[[nodiscard]] bool beginSheet(QWidget& sheet, QWidget& parent, std::function<void(int response)> completion = {});

// Ends the sheet: hides it, detaches it and calls its completion once with
// the response. A plain ending reports ModalResponse::kStop. A widget that is
// no sheet is left alone.
void endSheet(QWidget& sheet, int response);
void endSheet(QWidget& sheet);

// The sheet attached to the window, or nullptr.
QWidget* attachedSheet(const QWidget& parent);

} // namespace Platform
