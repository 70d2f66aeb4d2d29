#pragma once

namespace Platform {

// Whether a compositing manager runs on the X display the application draws
// on: the owner of the _NET_WM_CM_S<screen> selection, asked anew on every
// call (compositors come and go). Translucent windows and slide animations
// need one; without it a window is drawn opaque. False off X11 (the
// offscreen platform of tests included). Main thread only.
bool hasCompositor();

} // namespace Platform
