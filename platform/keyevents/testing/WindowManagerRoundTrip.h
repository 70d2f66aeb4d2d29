#pragma once

#include <MainLoop.h>

#include <chrono>

namespace Platform {

// Answers once the window manager of the display has handled every event
// that reached it before the call: it asks the manager for the frame of a
// window of its own that is never mapped (_NET_REQUEST_FRAME_EXTENTS),
// which the manager answers in order by setting _NET_FRAME_EXTENTS on it.
// Turns the Qt event loop while it waits, on a connection of its own. False
// when no answer came within `timeout` (no window manager, or one that
// does not answer the request).
bool roundTripThroughWindowManager(std::chrono::milliseconds timeout = kWindowManagerDeadline);

} // namespace Platform
