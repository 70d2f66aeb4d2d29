/*
 * Asks the X server about focus on short-lived connections, apart from the one Qt uses, and
 * changes the layout through an external command. waitForKeyboardFocus combines the two focus
 * queries with Qt's own view and repeats its request until all three agree or time runs out.
 */
#include "X11TestDisplay.h"

#include <MainLoop.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace Platform {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// Gives null on failure; the failed connection object is still released, by the unique_ptr that
// holds it.
Connection connect()
{
    Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return nullptr;
    return connection;
}

// The window the window manager names active on the root window, or 0.
std::uint32_t windowManagersActiveWindow()
{
    const Connection connection = connect();
    if (!connection)
        return 0;
    constexpr char kName[] = "_NET_ACTIVE_WINDOW";
    // The 1 asks only for an existing atom. If no client has created it, the result is
    // XCB_ATOM_NONE and there is no active window to read.
    ReplyPointer<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection.get(),
        xcb_intern_atom(connection.get(), 1, sizeof kName - 1, kName), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    ReplyPointer<xcb_get_property_reply_t> property(xcb_get_property_reply(connection.get(),
        xcb_get_property(connection.get(), 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
    // One 32-bit unit was asked for, so a window id is exactly 4 bytes. A property that is missing
    // or of another type has a value length of 0.
    if (!property || xcb_get_property_value_length(property.get()) != 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
}

} // namespace

std::uint32_t inputFocusWindow()
{
    const Connection connection = connect();
    if (!connection)
        return 0;
    ReplyPointer<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr), &std::free);
    return focus ? focus->focus : 0;
}

bool waitForKeyboardFocus(QWindow& window)
{
    // Lives outside the lambda so that it keeps its time between calls. It is invalid until the
    // first request, which therefore goes out as soon as the window is exposed.
    QElapsedTimer sinceRequest;
    return runMainLoopUntil([&] {
        // Qt gives its window the focus itself as it asks the window manager
        // to: until the window manager has made it active too, it may still
        // move the focus elsewhere (handling an earlier window's end, say).
        if (window.isActive() && inputFocusWindow() == window.winId() && windowManagersActiveWindow() == window.winId())
            return true;
        if (window.isExposed() && (!sinceRequest.isValid() || sinceRequest.hasExpired(1000))) {
            window.requestActivate();
            sinceRequest.start();
        }
        return false;
    }, kWindowManagerDeadline);
}

bool setKeyboardLayout(const QString& layout, const QString& variant)
{
    // Waits for the command to finish. A command that cannot start or crashes gives a negative
    // result, so it counts as failure as well.
    return QProcess::execute("setxkbmap", { "-layout", layout, "-variant", variant }) == 0;
}

} // namespace Platform
