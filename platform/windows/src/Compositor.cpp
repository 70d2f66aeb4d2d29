#include <Platform/Compositor.h>

#include "CompositorQuery.h"

#include <Platform/MainThreadCheck.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace Platform {

namespace {

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

int defaultScreenNumber()
{
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        return 0;
    std::free(host);
    return screen;
}

const xcb_screen_t* screenOf(xcb_connection_t& connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(&connection));
    for (int index = 0; screens.rem > 0; xcb_screen_next(&screens), ++index) {
        if (index == screenNumber)
            return screens.data;
    }
    return nullptr;
}

bool hasArgbVisual(const xcb_screen_t& screen)
{
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return true;
        }
    }
    return false;
}

bool ownsCompositorSelection(xcb_connection_t& connection, int screenNumber)
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(&connection,
        xcb_intern_atom(&connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr), &std::free);
    if (!atom)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(&connection, xcb_get_selection_owner(&connection, atom->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool canDrawTranslucentWindows(xcb_connection_t& connection, int screenNumber)
{
    const xcb_screen_t* screen = screenOf(connection, screenNumber);
    return screen && hasArgbVisual(*screen) && ownsCompositorSelection(connection, screenNumber);
}

bool hasCompositor()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = application ? application->connection() : nullptr;
    return connection && canDrawTranslucentWindows(*connection, defaultScreenNumber());
}

} // namespace Platform
