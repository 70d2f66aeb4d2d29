/*
 * Finds the pointer by asking the X server about the root window, then about the child under the
 * pointer, and so on down until there is no child.
 */
#include "PointerPlace.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Platform {

bool PointerPlace::isOver(std::uint32_t window) const
{
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

PointerPlace pointerPlace()
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
        &xcb_disconnect);
    // xcb_connect returns an object even on failure, and that too must be disconnected, which the
    // unique_ptr does.
    if (xcb_connection_has_error(connection.get()) != 0)
        return {};
    PointerPlace place;
    xcb_window_t window = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    bool atRoot = true;
    while (window != XCB_WINDOW_NONE) {
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(connection.get(), xcb_query_pointer(connection.get(), window), nullptr),
            &std::free);
        // A window can vanish between two queries; the partial path is then dropped.
        if (!reply)
            return {};
        if (atRoot)
            place.position = QPoint(reply->root_x, reply->root_y);
        else
            place.windows.push_back(window);
        atRoot = false;
        window = reply->child;
    }
    return place;
}

} // namespace Platform
