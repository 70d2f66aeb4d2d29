#include "OtherX11Client.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace Platform {

struct OtherX11Client::Connection {
    xcb_connection_t* connection;
    xcb_window_t root;
};

OtherX11Client::OtherX11Client()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    m_connection.reset(new Connection { connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root });
}

OtherX11Client::~OtherX11Client() { xcb_disconnect(m_connection->connection); }

int OtherX11Client::grab(std::uint8_t keycode, std::uint16_t modifiers)
{
    auto* connection = m_connection->connection;
    auto* error = xcb_request_check(connection, xcb_grab_key_checked(connection, 0, m_connection->root, modifiers,
                                                    keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const int code = error ? error->error_code : 0;
    std::free(error);
    return code;
}

bool OtherX11Client::keyboardIsGrabbed()
{
    auto* connection = m_connection->connection;
    auto* reply = xcb_grab_keyboard_reply(connection,
        xcb_grab_keyboard(connection, 0, m_connection->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    std::free(reply);
    return grabbed;
}

std::uint16_t OtherX11Client::modifierState()
{
    auto* connection = m_connection->connection;
    auto* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, m_connection->root), nullptr);
    const std::uint16_t mask = reply ? reply->mask : 0;
    std::free(reply);
    return mask;
}

} // namespace Platform
