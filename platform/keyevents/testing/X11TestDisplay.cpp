#include "X11TestDisplay.h"

#include <QProcess>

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

Connection connect()
{
    Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return nullptr;
    return connection;
}

} // namespace

bool hasWindowManager()
{
    const Connection connection = connect();
    if (!connection)
        return false;
    constexpr char kName[] = "_NET_SUPPORTING_WM_CHECK";
    ReplyPointer<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection.get(),
        xcb_intern_atom(connection.get(), 1, sizeof kName - 1, kName), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    ReplyPointer<xcb_get_property_reply_t> property(xcb_get_property_reply(connection.get(),
        xcb_get_property(connection.get(), 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
    return property && xcb_get_property_value_length(property.get()) == 4;
}

std::uint32_t inputFocusWindow()
{
    const Connection connection = connect();
    if (!connection)
        return 0;
    ReplyPointer<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr), &std::free);
    return focus ? focus->focus : 0;
}

bool setKeyboardLayout(const QString& layout, const QString& variant)
{
    return QProcess::execute("setxkbmap", { "-layout", layout, "-variant", variant }) == 0;
}

} // namespace Platform
