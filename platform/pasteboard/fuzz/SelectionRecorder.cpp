// tolvan-selection-recorder: converts CLIPBOARD targets from the current
// owner, the way the clipboard reader asks for them, and writes every packet
// the server sent for it to a file, for the selection fuzzer's corpus:
//
//   tolvan-selection-recorder OUTPUT TARGET...
//
// The file starts with the InternAtom reply that names INCR. Each target
// adds its SelectionNotify, the GetProperty reply and, for an incremental
// transfer, each PropertyNotify of a new part and the part's reply; TARGETS
// adds a GetAtomName reply (or error) for each new atom it lists. Packets
// are written as xcb hands them over: 32 bytes, and a reply's words after.
// Exits 1 when the owner does not answer within two seconds.

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Owned = std::unique_ptr<void, void (*)(void*)>;

std::FILE* g_output = nullptr;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "tolvan-selection-recorder: %s\n", message.c_str());
    std::exit(1);
}

void writeReply(const void* reply)
{
    const auto* generic = static_cast<const xcb_generic_reply_t*>(reply);
    std::fwrite(reply, 1, 32 + std::size_t { generic->length } * 4, g_output);
}

void writeEvent(const xcb_generic_event_t* event) { std::fwrite(event, 1, 32, g_output); }

xcb_atom_t intern(xcb_connection_t* connection, const std::string& name, bool record = false)
{
    Owned reply(xcb_intern_atom_reply(connection,
                    xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr),
        &std::free);
    if (!reply)
        fail("cannot name " + name);
    if (record)
        writeReply(reply.get());
    return static_cast<xcb_intern_atom_reply_t*>(reply.get())->atom;
}

Owned waitFor(xcb_connection_t* connection, std::uint8_t type, xcb_window_t window, xcb_atom_t property)
{
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            Owned owned(event, &std::free);
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY && type == XCB_SELECTION_NOTIFY)
                return owned;
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (notify->window == window && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE)
                    return owned;
            }
        }
        pollfd descriptor { xcb_get_file_descriptor(connection), POLLIN, 0 };
        if (::poll(&descriptor, 1, 2000) <= 0)
            fail("the owner did not answer");
    }
}

Owned getProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    Owned reply(xcb_get_property_reply(connection,
                    xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr),
        &std::free);
    if (!reply)
        fail("the property cannot be read");
    writeReply(reply.get());
    return reply;
}

// Returns the value of a conversion that was not incremental, for TARGETS.
std::vector<xcb_atom_t> convert(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t clipboard,
    xcb_atom_t incr, xcb_atom_t property, const std::string& target)
{
    xcb_delete_property(connection, window, property);
    xcb_convert_selection(connection, window, clipboard, intern(connection, target), property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    Owned notify = waitFor(connection, XCB_SELECTION_NOTIFY, window, property);
    writeEvent(static_cast<xcb_generic_event_t*>(notify.get()));
    if (static_cast<xcb_selection_notify_event_t*>(notify.get())->property == XCB_ATOM_NONE)
        return {};
    Owned first = getProperty(connection, window, property);
    const auto* reply = static_cast<xcb_get_property_reply_t*>(first.get());
    if (reply->type != incr) {
        std::vector<xcb_atom_t> atoms;
        if (reply->format == 32) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        return atoms;
    }
    xcb_flush(connection);
    for (;;) {
        Owned event = waitFor(connection, XCB_PROPERTY_NOTIFY, window, property);
        writeEvent(static_cast<xcb_generic_event_t*>(event.get()));
        Owned part = getProperty(connection, window, property);
        xcb_flush(connection);
        if (xcb_get_property_value_length(static_cast<xcb_get_property_reply_t*>(part.get())) == 0)
            return {};
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        fail("usage: tolvan-selection-recorder OUTPUT TARGET...");
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        fail("no X display");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    g_output = std::fopen(argv[1], "wb");
    if (!g_output)
        fail("cannot write the output");
    const xcb_atom_t incr = intern(connection, "INCR", true);
    const xcb_atom_t clipboard = intern(connection, "CLIPBOARD");
    const xcb_atom_t property = intern(connection, "_TOLVAN_PASTEBOARD_DATA");
    std::set<xcb_atom_t> named;
    for (int index = 2; index < argc; ++index) {
        const std::string target = argv[index];
        const std::vector<xcb_atom_t> atoms = convert(connection, window, clipboard, incr, property, target);
        if (target != "TARGETS")
            continue;
        for (const xcb_atom_t atom : atoms) {
            if (atom == XCB_ATOM_NONE || !named.insert(atom).second)
                continue;
            xcb_generic_error_t* error = nullptr;
            Owned reply(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), &error), &std::free);
            if (reply)
                writeReply(reply.get());
            else if (error)
                std::fwrite(error, 1, 32, g_output);
            std::free(error);
        }
    }
    std::fclose(g_output);
    xcb_disconnect(connection);
    return 0;
}
