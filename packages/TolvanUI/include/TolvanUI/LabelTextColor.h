#pragma once

#include <Platform/Color.h>

class QLabel;

namespace TolvanUI {

// Shows the label's text in `color`, resolved in the label's appearance now
// and again whenever that appearance changes, so that a dynamic colour
// follows a desktop turning dark (a colour resolved once keeps its first
// form). A second call replaces the colour.
//
// Main thread only; what it installs is a child of the label and goes with it.
void setLabelTextColor(QLabel& label, const Platform::Color& color);

} // namespace TolvanUI
