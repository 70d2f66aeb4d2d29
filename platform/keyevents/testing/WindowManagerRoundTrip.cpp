/*
 * Sends the window manager a frame extents request for a private window and waits for the property
 * change that answers it. The window selects property events before the request goes out, so the
 * answer cannot be missed. Events already queued are looked at first; after that a socket notifier
 * wakes a local event loop, which ends on the answer, a broken connection or the deadline.
 */
#include "WindowManagerRoundTrip.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Creates the atom if it does not exist yet. A failed request gives XCB_ATOM_NONE, which the
// caller tests for.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
}

// Whether an event the connection holds says the extents were set; takes
// every held event.
bool takeExtentsSet(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents)
{
    bool set = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        // The top bit of the type marks events that came through SendEvent, so it is masked off
        // before comparing.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // A match does not end the loop. Events left in xcb's queue would not make the socket
            // readable again, so the notifier would not report them.
            set = set || (notify->window == window && notify->atom == extents);
        }
        std::free(event);
    }
    return set;
}

} // namespace

bool roundTripThroughWindowManager(std::chrono::milliseconds timeout)
{
    // Declared before the notifier and so destroyed after it: the notifier is gone by the time the
    // socket closes. Closing the connection also destroys the window.
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return false;
    xcb_connection_t* const c = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE)
        return false;

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // Sent to the root window with the substructure masks, which is how a client message reaches
    // the window manager.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&message));
    // xcb only buffers requests; without the flush the loop could wait for an answer to something
    // never sent.
    xcb_flush(c);

    bool answered = false;
    QEventLoop loop;
    QSocketNotifier readable(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        // A broken connection yields no more events, so without this test the wait would last
        // until the deadline.
        if (xcb_connection_has_error(c) != 0) {
            loop.quit();
        } else if (takeExtentsSet(c, window, extents)) {
            answered = true;
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout);
    // The answer may already be held, read in with an earlier reply.
    if (takeExtentsSet(c, window, extents))
        return true;
    loop.exec();
    return answered;
}

} // namespace Platform
