#pragma once

#include <xcb/xcb.h>

namespace Platform {

// Whether windows on screen `screenNumber` of `connection` can be drawn
// translucent: a compositing manager owns the _NET_WM_CM_S<screen> selection
// and the screen offers a 32-bit true-colour visual for windows with an
// alpha channel. Without either, a translucent window's clear pixels show
// as black. False for a screen the connection does not have.
bool canDrawTranslucentWindows(xcb_connection_t& connection, int screenNumber);

} // namespace Platform
