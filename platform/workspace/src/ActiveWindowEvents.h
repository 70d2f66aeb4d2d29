#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

namespace Platform::detail {

// Drains the connection's event queue and calls `readActiveWindow` after
// every pass that saw the root window's _NET_ACTIVE_WINDOW change, until a
// pass sees none: the replies `readActiveWindow` waits for may bring events
// into xcb's queue without the socket turning readable again. Other events
// are dropped. Flushes at the end.
template<typename Read>
void drainActiveWindowChanges(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t activeWindow,
    Read readActiveWindow)
{
    for (;;) {
        bool activeWindowChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (notify->window == root && notify->atom == activeWindow)
                    activeWindowChanged = true;
            }
            std::free(event);
        }
        if (!activeWindowChanged)
            break;
        readActiveWindow();
    }
    xcb_flush(connection);
}

} // namespace Platform::detail
