// tolvan-clipboard-offer: owns the CLIPBOARD selection with several targets at
// once, from a window whose WM_CLASS the caller chooses, for tests that need
// a clipboard owner xclip cannot play (it offers one target at a time).
//
//   tolvan-clipboard-offer [--class INSTANCE,CLASS] [--title TITLE] [--show]
//                          [--chunk BYTES] [--part-delay MS] [--owner-window self|child|leader]
//                          (--text TARGET VALUE | --file TARGET PATH)...
//
// It prints "ready 0x<window>" once it owns the clipboard, then "served
// <target>" or "refused <target>" for every request it answers, and exits
// when another program takes the clipboard. Targets larger than the chunk
// size (256 KiB unless given) are sent incrementally (ICCCM INCR), each
// part after --part-delay milliseconds (none unless given). The window
// that owns the clipboard is the classed window itself, an unmapped child of
// it, or a window of its own whose WM_CLIENT_LEADER names the classed one,
// as toolkits do.

#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// What one --text or --file option offers. The atom stays None until Owner interns the name,
// because parsing happens before there is a connection.
struct Target {
    std::string name;
    std::string data;
    xcb_atom_t atom { XCB_ATOM_NONE };
};

struct Options {
    std::string instanceName { "tolvan-clipboard-offer" };
    std::string className { "TolvanClipboardOffer" };
    std::string title { "Clipboard offer" };
    bool show { false };
    std::size_t chunk { 256 * 1024 };
    long partDelayMs { 0 };
    std::string ownerWindow { "self" };
    std::vector<Target> targets;
};

// An incremental transfer under way, keyed by the requestor's window and
// property.
struct Transfer {
    // Index into Options::targets, which does not change while the owner runs.
    std::size_t target { 0 };
    // Bytes already handed over. Once it equals the size of the data, the next part is the empty
    // one that ends the transfer.
    std::size_t offset { 0 };
};

// Exit status 2 covers bad arguments and failed setup. Owner::run returns 0 when the clipboard is
// lost to another program and 1 when the connection breaks.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "tolvan-clipboard-offer: %s\n", message.c_str());
    std::exit(2);
}

// Reads the bytes unchanged. An empty file gives an empty string, which can be offered, while
// std::nullopt means the file could not be opened or read.
std::optional<std::string> readFile(const std::string& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::nullopt;
    std::string data;
    char buffer[65536];
    std::size_t length = 0;
    while ((length = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0)
        data.append(buffer, length);
    // fread returns 0 both at the end of the file and on an error, so only this check keeps a
    // partly read file from being offered as whole.
    if (std::ferror(file.get()))
        return std::nullopt;
    return data;
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        // Takes the value after the current option and moves index past it, so the loop does not
        // read the value as an option.
        const auto next = [&]() -> std::string {
            if (index + 1 >= argc)
                fail("missing value after " + argument);
            return argv[++index];
        };
        if (argument == "--class") {
            const std::string value = next();
            // Splits at the first comma, so "a,b,c" gives the instance "a" and the class "b,c".
            const auto comma = value.find(',');
            if (comma == std::string::npos)
                fail("--class takes INSTANCE,CLASS");
            options.instanceName = value.substr(0, comma);
            options.className = value.substr(comma + 1);
        } else if (argument == "--title") {
            options.title = next();
        } else if (argument == "--show") {
            options.show = true;
        } else if (argument == "--chunk") {
            options.chunk = std::strtoul(next().c_str(), nullptr, 10);
            // strtoul gives 0 for text that is not a number, so this refuses that too. A chunk of
            // 0 would make the first part empty, and an empty part means the end of the data.
            if (options.chunk == 0)
                fail("--chunk takes a positive number of bytes");
        } else if (argument == "--part-delay") {
            // Text that is not a number gives 0 here, which means no delay.
            options.partDelayMs = std::strtol(next().c_str(), nullptr, 10);
        } else if (argument == "--owner-window") {
            options.ownerWindow = next();
            if (options.ownerWindow != "self" && options.ownerWindow != "child" && options.ownerWindow != "leader")
                fail("--owner-window takes self, child or leader");
        } else if (argument == "--text") {
            // The target's name comes before its value on the command line, so it has to be taken
            // by a separate call to next first.
            std::string name = next();
            options.targets.push_back({ std::move(name), next(), XCB_ATOM_NONE });
        } else if (argument == "--file") {
            std::string name = next();
            const std::string path = next();
            const std::optional<std::string> data = readFile(path);
            if (!data)
                fail("cannot read " + path);
            options.targets.push_back({ std::move(name), *data, XCB_ATOM_NONE });
        } else {
            fail("unknown argument " + argument);
        }
    }
    if (options.targets.empty())
        fail("nothing to offer: give --text or --file");
    return options;
}

// Holds the X connection, the windows and the offered data for the life of the process. The
// constructor connects and interns the atoms, and run creates the windows, takes the clipboard and
// answers events on a single thread until ownership or the connection is lost.
class Owner {
public:
    explicit Owner(Options options)
        : m_options(std::move(options))
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        // xcb_connect reports failure through the returned connection object and not through a
        // null pointer, so it has to be asked.
        if (xcb_connection_has_error(m_connection))
            fail("cannot connect to the X display");
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        // The display string selects a screen by number, but xcb offers only an iterator, so it is
        // stepped that many times.
        for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
            xcb_screen_next(&screens);
        m_screen = screens.data;
        m_clipboard = intern("CLIPBOARD");
        m_targets = intern("TARGETS");
        m_timestamp = intern("TIMESTAMP");
        m_incr = intern("INCR");
        // Resolving the names once lets later requests be matched by comparing atoms, without
        // asking the server.
        for (Target& target : m_options.targets)
            target.atom = intern(target.name);
    }

    // Closing the connection makes the server destroy this client's windows, which also gives up a
    // selection they still own.
    ~Owner() { xcb_disconnect(m_connection); }

    int run()
    {
        // The order matters: serverTime changes a property on the window made here, and the owner
        // window must exist before it can be given the selection.
        createWindow();
        m_ownedSince = serverTime();
        createOwnerWindow();
        xcb_set_selection_owner(m_connection, m_owner, m_clipboard, m_ownedSince);
        // Setting the owner brings no reply, and the server ignores the request if its time is out
        // of date, so success is confirmed by asking who owns the selection. Waiting for that
        // answer also sends the queued requests.
        const auto owner = std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void*)>(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr), &std::free);
        if (!owner || owner->owner != m_owner)
            fail("could not take the clipboard");
        // Names the classed window, even when a child or a separate window owns the clipboard.
        std::printf("ready 0x%x\n", m_window);
        // Output to a pipe is buffered, so without the flush a waiting caller would not see the
        // line.
        std::fflush(stdout);

        // Sleeps until an event arrives. A null result means the connection is broken, and the
        // loop ends with status 1.
        while (xcb_generic_event_t* raw = xcb_wait_for_event(m_connection)) {
            const std::unique_ptr<xcb_generic_event_t, void (*)(void*)> event(raw, &std::free);
            // The top bit marks events sent by another client with SendEvent, so it is masked off
            // to compare the type alone.
            switch (event->response_type & 0x7f) {
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(raw));
                break;
            case XCB_SELECTION_CLEAR:
                if (reinterpret_cast<xcb_selection_clear_event_t*>(raw)->selection == m_clipboard)
                    return 0;
                break;
            // Covers properties on requestors' windows as well as on this program's own.
            // continueTransfer picks out those that belong to a transfer.
            case XCB_PROPERTY_NOTIFY:
                continueTransfer(*reinterpret_cast<xcb_property_notify_event_t*>(raw));
                break;
            default:
                break;
            }
        }
        return 1;
    }

private:
    // The 0 asks the server to create the atom if it does not exist yet. Each call waits for a
    // reply.
    xcb_atom_t intern(const std::string& name)
    {
        const auto reply = std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)>(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr),
            &std::free);
        if (!reply)
            fail("cannot intern " + name);
        return reply->atom;
    }

    // Writes to the classed window whichever window owns the clipboard. The length is passed
    // along, so zero bytes inside the text are kept, which WM_CLASS needs.
    void setText(xcb_atom_t property, xcb_atom_t type, const std::string& text)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, property, type, 8,
            static_cast<std::uint32_t>(text.size()), text.data());
    }

    void createWindow()
    {
        m_window = xcb_generate_id(m_connection);
        // The values must follow the order of the mask bits, back pixel before event mask.
        // serverTime depends on property changes being selected here, or it would wait for an
        // event that does not come.
        const std::uint32_t values[] = { m_screen->white_pixel, XCB_EVENT_MASK_PROPERTY_CHANGE };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0, 320, 120, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        // WM_CLASS is two strings in a row, each closed by a zero byte: instance, 0, class, 0.
        std::string wmClass = m_options.instanceName;
        wmClass.push_back('\0');
        wmClass += m_options.className;
        wmClass.push_back('\0');
        setText(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        setText(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, m_options.title);
        setText(intern("_NET_WM_NAME"), intern("UTF8_STRING"), m_options.title);
        const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        // A window need not be mapped to own a selection, so it stays invisible unless asked for.
        if (m_options.show)
            xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

    void createOwnerWindow()
    {
        // For "self" the classed window and the owner are the same, and nothing more is created.
        m_owner = m_window;
        if (m_options.ownerWindow == "self")
            return;
        m_owner = xcb_generate_id(m_connection);
        const bool child = m_options.ownerWindow == "child";
        // An input-only window has no depth or border, hence the zeros. The child hangs below the
        // classed window, so that one can be reached through its parents; the leader variant hangs
        // below the root and needs the property set next to point to it.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_owner, child ? m_window : m_screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!child)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_owner, intern("WM_CLIENT_LEADER"), XCB_ATOM_WINDOW, 32, 1, &m_window);
        xcb_flush(m_connection);
    }

    // Gets a timestamp from the server by appending nothing to a property: the content stays as it
    // is, but the server still reports a change with its time. Other events read meanwhile are
    // dropped, which is acceptable only because the clipboard is not owned yet and no transfer is
    // running.
    xcb_timestamp_t serverTime()
    {
        const xcb_atom_t property = intern("_TOLVAN_CLIPBOARD_OFFER_TIME");
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, property, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t* raw = xcb_wait_for_event(m_connection)) {
            const std::unique_ptr<xcb_generic_event_t, void (*)(void*)> event(raw, &std::free);
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(raw);
            if (notify->window == m_window && notify->atom == property)
                return notify->time;
        }
        fail("the X connection broke");
    }

    std::string nameOf(xcb_atom_t atom)
    {
        const auto reply = std::unique_ptr<xcb_get_atom_name_reply_t, void (*)(void*)>(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr), &std::free);
        if (!reply)
            return "?";
        // The name in the reply has no closing zero byte, so its length must be passed.
        return std::string(xcb_get_atom_name_name(reply.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    }

    // Each request gets a SelectionNotify, whether served or refused, since the requestor waits
    // for one. A property of None in that event means refusal.
    void answer(const xcb_selection_request_event_t& request)
    {
        // Older clients leave the property as None, and ICCCM then has the owner use the target
        // atom as the property's name.
        xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        // A request dated before this program took the clipboard was meant for an earlier owner.
        // CurrentTime carries no date and is let through.
        const bool tooOld = request.time != XCB_CURRENT_TIME && request.time < m_ownedSince;
        if (tooOld || request.selection != m_clipboard) {
            property = XCB_ATOM_NONE;
        } else if (request.target == m_targets) {
            // TARGETS and TIMESTAMP are answered here and not by an offered target, so they are
            // added to the list: two --text options give four atoms.
            std::vector<xcb_atom_t> atoms { m_targets, m_timestamp };
            for (const Target& target : m_options.targets)
                atoms.push_back(target.atom);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                static_cast<std::uint32_t>(atoms.size()), atoms.data());
        } else if (request.target == m_timestamp) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &m_ownedSince);
        } else if (const std::optional<std::size_t> index = targetIndex(request.target)) {
            // The data, or the INCR announcement, is written before the notify event below,
            // because the requestor reads the property as soon as it is told.
            send(request.requestor, property, *index);
        } else {
            property = XCB_ATOM_NONE;
        }

        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        // xcb_send_event reads 32 bytes, but the notify structure is shorter, so it is copied into
        // a zeroed buffer of full size.
        char event[32] {};
        std::memcpy(event, &notify, sizeof(notify));
        // With an empty event mask the server delivers the event to the client that created the
        // requestor window.
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
        xcb_flush(m_connection);
        // For an incremental transfer this line appears when the transfer starts, before any part
        // has been sent.
        std::printf("%s %s\n", property == XCB_ATOM_NONE ? "refused" : "served", nameOf(request.target).c_str());
        std::fflush(stdout);
    }

    // When the same target was given more than once, the first one is served.
    std::optional<std::size_t> targetIndex(xcb_atom_t atom) const
    {
        for (std::size_t index = 0; index < m_options.targets.size(); ++index) {
            if (m_options.targets[index].atom == atom)
                return index;
        }
        return std::nullopt;
    }

    void send(xcb_window_t requestor, xcb_atom_t property, std::size_t index)
    {
        const Target& target = m_options.targets[index];
        // Data of exactly the chunk size still goes in one piece; one byte more makes it
        // incremental.
        if (target.data.size() <= m_options.chunk) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, target.atom, 8,
                static_cast<std::uint32_t>(target.data.size()), target.data.data());
            return;
        }
        // The requestor deleting the property asks for the next part.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Selected before the INCR property is written, so that a quick deletion by the requestor
        // is not missed.
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &mask);
        // Announces the total size to the requestor, while the data itself follows from
        // continueTransfer.
        const std::uint32_t size = static_cast<std::uint32_t>(target.data.size());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, m_incr, 32, 1, &size);
        // A new request for the same window and property replaces an unfinished transfer and
        // starts again from the first byte.
        m_transfers[{ requestor, property }] = Transfer { index, 0 };
    }

    // Sends one part each time the requestor deletes the property. With the default chunk, 600 KiB
    // go out as 256, 256 and 88 KiB, and a fourth deletion brings the empty part that ends the
    // transfer.
    void continueTransfer(const xcb_property_notify_event_t& notify)
    {
        // Writing a part also raises a property event, with the state for a new value. Reacting to
        // it would overwrite the part before it was read.
        if (notify.state != XCB_PROPERTY_DELETE)
            return;
        const auto found = m_transfers.find({ notify.window, notify.atom });
        if (found == m_transfers.end())
            return;
        Transfer& transfer = found->second;
        const Target& target = m_options.targets[transfer.target];
        // The event loop itself sleeps here, so other requests and transfers wait as well.
        if (m_options.partDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_options.partDelayMs));
        // The remainder is 0 once everything has been sent, which makes the closing empty part
        // come out of the same code as the others.
        const std::size_t length = std::min(m_options.chunk, target.data.size() - transfer.offset);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, notify.window, notify.atom, target.atom, 8,
            static_cast<std::uint32_t>(length), target.data.data() + transfer.offset);
        transfer.offset += length;
        // The empty part has just been written, so the transfer has nothing more to send and is
        // forgotten.
        if (length == 0) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(m_connection, notify.window, XCB_CW_EVENT_MASK, &none);
            m_transfers.erase(found);
        }
        xcb_flush(m_connection);
    }

    // Transfers refer to the targets by index, so the list must not be reordered or shortened
    // while the owner runs.
    Options m_options;
    xcb_connection_t* m_connection { nullptr };
    xcb_screen_t* m_screen { nullptr };
    // The classed window, which carries the name, the class and the process id.
    xcb_window_t m_window { 0 };
    // The window that owns the clipboard (see --owner-window).
    xcb_window_t m_owner { 0 };
    xcb_atom_t m_clipboard { XCB_ATOM_NONE };
    xcb_atom_t m_targets { XCB_ATOM_NONE };
    xcb_atom_t m_timestamp { XCB_ATOM_NONE };
    xcb_atom_t m_incr { XCB_ATOM_NONE };
    // The time used to claim the clipboard, to turn away older requests and to answer TIMESTAMP.
    // It must be set before the claim.
    xcb_timestamp_t m_ownedSince { XCB_CURRENT_TIME };
    // An entry lives from the INCR announcement until the empty part has been written. The key
    // includes the property because one window may ask for several targets at a time.
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> m_transfers;
};

} // namespace

int main(int argc, char** argv)
{
    // The arguments are parsed before the constructor runs, so a usage error is reported without
    // needing an X display.
    Owner owner(parse(argc, argv));
    return owner.run();
}
