#pragma once

namespace Platform {

// Whether a compositing manager runs on the X display the application draws
// on (the owner of the _NET_WM_CM_S<screen> selection) and the screen has a
// 32-bit visual for translucent windows, asked anew on every call
// (compositors come and go). Translucent windows and slide animations need
// both; without them a window is drawn opaque, its rounded corners cut by a
// shape. False off X11 (the offscreen platform of tests included). Main
// thread only.
bool hasCompositor();

} // namespace Platform
