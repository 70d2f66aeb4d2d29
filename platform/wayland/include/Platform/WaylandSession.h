#pragma once

#include <Platform/WaylandConnection.h>

#include <memory>
#include <string>

namespace Platform {

// The session's one connection of our own to its compositor, which every
// Wayland back end (clipboard, front application, focus return, keys)
// shares: opened on the first call from WAYLAND_DISPLAY, and kept for the
// process. No connection when WAYLAND_DISPLAY is empty (an X11 session) or
// no compositor answers there; `failure` then says which.
struct WaylandSession {
    std::shared_ptr<WaylandConnection> connection;
    // Empty with a connection, and in an X11 session.
    std::string failure;
};

// Main thread only.
const WaylandSession& waylandSession();

} // namespace Platform
