#pragma once

#include <Platform/ApplicationResolver.h>

#include <xcb/xcb.h>

#include <optional>

// The application a window of another client belongs to, read from the
// window's hints (WM_CLASS, _GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE) and
// named by the one ApplicationResolver. Toolkits own the clipboard from a
// window that names nothing, so the hints are looked for on the window, then
// on its WM_CLIENT_LEADER, then on the windows it sits in, up to a few
// levels; the window that named it comes with it. Blocking round trips on
// the caller's connection; a window that is gone, or hints that name
// nothing, give nothing.
namespace Platform::X11WindowApplication {

struct Atoms {
    xcb_atom_t clientLeader { XCB_ATOM_NONE };
    xcb_atom_t gtkApplicationId { XCB_ATOM_NONE };
    xcb_atom_t kdeDesktopFile { XCB_ATOM_NONE };
};

// An application and the window whose hints named it.
struct NamedApplication {
    ApplicationIdentity application;
    xcb_window_t window { XCB_WINDOW_NONE };
};

std::optional<NamedApplication> resolve(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
    const Atoms& atoms, ApplicationResolver& resolver);

} // namespace Platform::X11WindowApplication
