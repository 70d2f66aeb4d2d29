#pragma once

#include <TolvanUI/ViewAnimation.h>

class QWidget;

namespace TolvanUI {

// Fades a view to a hidden state: alpha to 0 then hidden, or shown at alpha
// 0 then alpha to 1, over 0.25 s with the shared easeOut curve (animate()),
// or at once when not animated. Nothing happens when the view's hidden state
// already is the one asked for. A view counts as hidden when it was hidden
// explicitly; a child not yet shown with its window is not.
//
// A fade-out hides the view only once it reaches alpha 0, and only if no
// later fade of the same view came in between: fading back in while a
// fade-out runs leaves the view shown. Main thread only.
void setHidden(QWidget& view, bool hidden, Animated animated);

// setHidden with the flag inverted.
void setVisible(QWidget& view, bool visible, Animated animated);

} // namespace TolvanUI
