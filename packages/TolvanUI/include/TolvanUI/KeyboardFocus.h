#pragma once

class QWidget;

namespace TolvanUI {

// Ends an in-place editor's hold on the keyboard. When `editor` has the
// focus, it lets go and its window takes the keyboard back, passing it on
// through its focus proxy (in the panel, to the item list), so the window's
// keys (arrows, Return, Escape) work again at once. When the focus has
// already gone elsewhere (a click, Tab), it stays where it went.
//
// Main thread only.
void resignKeyboardToWindow(QWidget& editor);

} // namespace TolvanUI
