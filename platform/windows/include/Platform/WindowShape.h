#pragma once

class QWidget;

namespace Platform {

// Gives an opaque window the shape of a rectangle with corners of `radius`
// (clamped to half its shorter side) by a window mask, at its current size:
// without a compositor nothing shows through a window, so its corners would
// otherwise stay as squares of whatever it paints there (black for a window
// painted as translucent). The mask is aliased, as X11 shapes are; it must be
// set again whenever the window's size changes. A radius of 0 or less takes
// the mask away. Main thread only.
void setRoundedWindowMask(QWidget& window, double radius);

} // namespace Platform
