#pragma once

#include <QProcess>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace TolvanShortcut::x11test {

// Runs xdotool with the arguments; true when it ran to a clean exit.
inline bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Another X client that holds key combinations, as a desktop's own shortcut
// daemon would, and reads the modifier state the server sees.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    {
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // The X error code of the grab, or 0 when it holds.
    int grab(xcb_keycode_t key, std::uint16_t modifiers)
    {
        auto* error = xcb_request_check(m_connection,
            xcb_grab_key_checked(m_connection, 0, m_root, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }

    std::uint16_t modifierState()
    {
        auto* reply = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const std::uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};

} // namespace TolvanShortcut::x11test
