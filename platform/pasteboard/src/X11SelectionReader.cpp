/*
 * Reads the CLIPBOARD selection through a small window of its own. readListing finds the owner,
 * its targets, the password hint and the owner's application; readLinks and readItems take that
 * listing, check that the owner is still the same and fetch more with the listing's server time.
 * These steps run through withRetry, which repeats a step once when the window or connection went
 * away. Under them convertAtom makes one request and waitForEvent waits for the answer, while
 * noteEvent records owner changes and a lost window in members the steps consult.
 */
#include "X11SelectionReader.h"

#include "MimeNames.h"
#include "X11Replies.h"
#include "X11WindowApplication.h"

#include <Platform/BuildInfo.h>
#include <Platform/PasteboardError.h>
#include <Platform/SystemLog.h>

#include <QSet>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Platform {

namespace {


const SystemLogger& logger()
{
    static const SystemLogger instance(std::string(kBundleIdentifier), "SystemPasteboard");
    return instance;
}

// xcb hands replies and events over as malloc'd memory, so they are released with std::free and
// not with delete.
template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, void (*)(void*)>;

template<typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

// The top bit only marks an event that a client sent with SendEvent, as selection owners do for
// SelectionNotify. Without the mask those answers would match no event type.
std::uint8_t eventType(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

std::string describe(const QString& target) { return target.toStdString(); }

// A reply's bytes as the server sent them: its header and `length` words.
template<typename Reply>
QByteArrayView replyBytes(const Reply& reply)
{
    // The view runs past the end of the Reply struct into the words that follow it in xcb's
    // allocation, so it must be given the reply itself and not a copy, and it lasts only as long
    // as that reply.
    return QByteArrayView(reinterpret_cast<const char*>(&reply), X11Replies::kHeaderBytes + qsizetype { 4 } * reply.length);
}

Error contentChanged()
{
    return pasteboardError(PasteboardErrorCode::ContentChanged, "The clipboard changed while it was read");
}

} // namespace

X11SelectionReader::X11SelectionReader(PasteboardReadLimits limits, std::shared_ptr<ApplicationResolver> resolver)
    : m_limits(limits)
    , m_resolver(std::move(resolver))
{
}

X11SelectionReader::~X11SelectionReader() { disconnect(); }

Status X11SelectionReader::connect()
{
    // When only the window is gone, the connection and its atoms are kept and just the window is
    // made again.
    if (m_connection && !xcb_connection_has_error(m_connection))
        return m_window == 0 ? createWindow() : Status {};
    disconnect();

    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // object still has to be released through disconnect().
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        disconnect();
        return pasteboardError(PasteboardErrorCode::NoDisplay, "Could not connect to the X display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Moves to the screen the display name selects: for screen 1 the iterator steps once. When rem
    // runs out first, there is no such screen.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        disconnect();
        return pasteboardError(PasteboardErrorCode::NoDisplay, "The X display has no such screen");
    }
    m_root = screens.data->root;

    const std::array<const char*, 8> names { "CLIPBOARD", "TARGETS", "INCR", "_TOLVAN_PASTEBOARD_DATA",
        "_TOLVAN_PASTEBOARD_TIME", "WM_CLIENT_LEADER", "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE" };
    std::array<xcb_intern_atom_cookie_t, 8> cookies {};
    // All requests are sent before the first reply is awaited, so eight names cost about one round
    // trip instead of eight.
    for (std::size_t index = 0; index < names.size(); ++index)
        cookies[index] = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(names[index])), names[index]);
    std::array<std::uint32_t, 8> atoms {};
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto reply = owned(xcb_intern_atom_reply(m_connection, cookies[index], nullptr));
        if (!reply)
            return connectionError("naming atoms");
        atoms[index] = reply->atom;
    }
    // These indexes follow the order of names above, so the two have to be changed together.
    m_clipboardAtom = atoms[0];
    m_targetsAtom = atoms[1];
    m_incrAtom = atoms[2];
    m_dataProperty = atoms[3];
    m_timeProperty = atoms[4];
    m_clientLeaderAtom = atoms[5];
    m_gtkApplicationIdAtom = atoms[6];
    m_kdeDesktopFileAtom = atoms[7];

    // Without XFixes (no server we know of lacks it) owner changes are
    // noticed only by the owner refusing requests of an older time.
    m_xfixesFirstEvent = 0;
    // This pointer belongs to xcb's own cache and must not be freed, unlike the replies around it.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // XFixes expects a client to announce its version before its other requests. If no reply
        // comes, m_xfixesFirstEvent stays 0, and with it createWindow selects no owner events and
        // noteEvent looks for none.
        const auto version = owned(xcb_xfixes_query_version_reply(m_connection,
            xcb_xfixes_query_version(m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
        if (version)
            m_xfixesFirstEvent = xfixes->first_event;
    }
    return createWindow();
}

Status X11SelectionReader::createWindow()
{
    // An InputOnly window that is not mapped is enough to make selection requests and hold their
    // properties. PROPERTY_CHANGE in its mask is what brings the events serverTime and
    // readIncrementally wait for.
    m_window = xcb_generate_id(m_connection);
    // Structure events tell us when another client destroys the window.
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(m_connection, 0, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        static_cast<std::uint32_t>(std::strlen(kWindowName)), kWindowName);
    if (m_xfixesFirstEvent != 0) {
        xcb_xfixes_select_selection_input(m_connection, m_window, m_clipboardAtom,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    // Owner changes made while no window of ours watched are not known.
    ++m_watchNumber;
    // Shows only that the connection still works. The requests above are unchecked, so an X error
    // for one of them would arrive later as an event.
    if (xcb_flush(m_connection) <= 0)
        return connectionError("making the reader's window");
    return {};
}

void X11SelectionReader::disconnect()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    // With both cleared, connect() starts from nothing, and a second disconnect(), as from the
    // destructor, does no harm.
    m_connection = nullptr;
    m_window = 0;
    // Atom numbers hold for one run of a server, so names learned on this connection may mean
    // something else on the next.
    m_atoms.clear();
    m_atomNames.clear();
}

// A request we gave up on may still be answered, into the property it
// named; later requests name another one, so a late answer cannot mix into
// theirs. The window stays: an owner answering into a window that is gone
// would get an X error, which ends many Xlib programs.
void X11SelectionReader::retireDataProperty()
{
    if (!m_connection || m_window == 0)
        return; // the connection or window went; the next one starts afresh
    // The part left in the old property is not deleted: deleting it would
    // ask a trickling owner for the next one.
    const QByteArray name = "_TOLVAN_PASTEBOARD_DATA_" + QByteArray::number(++m_retiredProperties);
    // The names end in 1, 2 and so on. The count goes on across connections, although connect()
    // puts the plain name back when it makes a new one.
    const auto reply = owned(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()), nullptr));
    if (reply)
        m_dataProperty = reply->atom;
}

// After this call m_connection is null, so callers return the error at once and make no further
// xcb call. Setting m_lost is what lets withRetry try the step again on a new connection.
Error X11SelectionReader::connectionError(const char* what)
{
    disconnect();
    m_lost = true;
    return pasteboardError(PasteboardErrorCode::NoDisplay, std::string("The X connection broke while ") + what);
}

// Returns true for the kinds of event it keeps watch on, so that waitForEvent does not offer them
// to its caller. It only sets flags; whether a change ends the reading is decided where the flags
// are read.
bool X11SelectionReader::noteEvent(const xcb_generic_event_t& event)
{
    const std::uint8_t type = eventType(event);
    // Extension events have no fixed number: the server assigns the first one when it announces
    // the extension, and the notify constant is an offset from it.
    if (m_xfixesFirstEvent != 0 && type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (notify.selection == m_clipboardAtom)
            m_ownerChanged = true;
        return true;
    }
    if (type == XCB_DESTROY_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        // Setting m_window to 0 makes the next connect() create another window, and m_lost makes
        // withRetry repeat a step that fails because of this.
        if (notify.window == m_window && m_window != 0) {
            logger().write(LogType::Error, "Another X client destroyed the clipboard reader's window; a new one is made");
            m_window = 0;
            m_lost = true;
        }
        return true;
    }
    return false;
}

void X11SelectionReader::takeEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
        EventPointer event(raw, &std::free);
        noteEvent(*event);
    }
}

// Sets one deadline that all waits of a step share, so an owner that answers each request just in
// time cannot stretch the step without end. A step that is tried again calls this anew and gets
// the full time.
void X11SelectionReader::beginStep() { m_stepDeadline = Clock::now() + m_limits.maxStepDuration; }

Result<X11SelectionReader::EventPointer> X11SelectionReader::waitForEvent(
    const std::function<bool(const xcb_generic_event_t&)>& matches)
{
    const Clock::time_point requestDeadline = Clock::now() + m_limits.timeout;
    // The nearer deadline counts. With a timeout of 5 s and 2 s left of the step, the wait ends
    // after 2 s, and the message below then names the overall limit and not the single answer.
    const Clock::time_point deadline = std::min(requestDeadline, m_stepDeadline);
    for (;;) {
        // xcb may already have read events from the socket into its own queue, where poll() cannot
        // see them. The queue is therefore emptied before each sleep; otherwise the wait could
        // sleep on an answer that is already here.
        while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
            EventPointer event(raw, &std::free);
            // Watched events are handled before the caller's match, so an owner change ends the
            // wait at once and bytes of two owners are not mixed in one reading.
            if (noteEvent(*event)) {
                if (m_window == 0)
                    return pasteboardError(PasteboardErrorCode::NoDisplay, "The clipboard reader's window was destroyed");
                if (m_ownerChanged)
                    return contentChanged();
                continue;
            }
            // An event that does not match is dropped here, such as a late answer to a request
            // that was given up.
            if (matches(*event))
                return event;
        }
        // xcb_poll_for_event returns null both when nothing is waiting and when the connection has
        // broken, so the two are told apart here.
        if (xcb_connection_has_error(m_connection))
            return connectionError("waiting for the clipboard owner");
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            if (deadline < requestDeadline)
                return pasteboardError(PasteboardErrorCode::Timeout, "The clipboard reading ran past its overall time limit");
            return pasteboardError(PasteboardErrorCode::Timeout, "The clipboard owner did not answer in time");
        }
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        // The remaining time was cut to whole milliseconds, so one is added: 3.7 ms became 3 and
        // poll() waits up to 4, instead of waking just before the deadline. A signal only leads to
        // another round, with the time left counted from the same deadline.
        const int polled = ::poll(&descriptor, 1, static_cast<int>(std::min<std::int64_t>(remaining.count() + 1, std::numeric_limits<int>::max())));
        if (polled < 0 && errno != EINTR)
            return connectionError("waiting for the clipboard owner");
    }
}

Result<std::uint32_t> X11SelectionReader::serverTime()
{
    // Appending nothing to a property of our own window still reports a
    // property change, stamped with the server's time.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_timeProperty, XCB_ATOM_STRING, 8, 0, nullptr);
    // waitForEvent only reads. Without this flush the request could stay in xcb's buffer and the
    // wait would run out.
    xcb_flush(m_connection);
    const std::uint32_t window = m_window;
    const std::uint32_t property = m_timeProperty;
    Result<EventPointer> event = waitForEvent([&](const xcb_generic_event_t& candidate) {
        if (eventType(candidate) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(candidate);
        return notify.window == window && notify.atom == property;
    });
    TOLVAN_TRY(event);
    // The time is kept in the listing and sent with its later conversions too. ICCCM asks for such
    // a real timestamp in a selection request instead of CurrentTime.
    return reinterpret_cast<const xcb_property_notify_event_t*>(event->get())->time;
}

Result<std::uint32_t> X11SelectionReader::atom(const QString& name)
{
    if (const auto found = m_atoms.constFind(name); found != m_atoms.cend())
        return *found;
    // The 1 below asks for the atom only if it exists, so looking up a name creates nothing on the
    // server. The name is cut at 65535 bytes because the request's length field has 16 bits.
    const QByteArray latin1 = name.toLatin1();
    const auto reply = owned(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 1, static_cast<std::uint16_t>(std::min<qsizetype>(latin1.size(), 0xffff)), latin1.constData()),
        nullptr));
    if (!reply)
        return connectionError("naming a target");
    // A missing atom is not remembered, since another client may create the name later.
    if (reply->atom != XCB_ATOM_NONE) {
        m_atoms.insert(name, reply->atom);
        m_atomNames.insert(reply->atom, name);
    }
    return reply->atom;
}

// Turns the atoms into names, asking the server only for those not yet known and for each of them
// once. The requests go out together before the first reply is read, so a long list does not cost
// a round trip for each target.
Result<QStringList> X11SelectionReader::targetNames(const PropertyData& targets)
{
    const std::size_t offered = static_cast<std::size_t>(targets.bytes.size()) / 4;
    const std::size_t limit = static_cast<std::size_t>(std::max(m_limits.maxTargets, 0));
    // A password manager's hint counts wherever it stands: an owner whose
    // hint came after the limit would otherwise have its password kept.
    std::uint32_t hint = 0;
    // With a limit of 100 and 250 targets offered, the hint at place 180 is added as the 101st
    // atom. If the server has no atom of the hint's name, hint stays 0 and nothing further is
    // looked for.
    if (offered > limit) {
        logger().write(LogType::Error, "The clipboard owner offered " + std::to_string(offered)
                + " targets; only the first " + std::to_string(limit) + " and the password hint are read");
        Result<std::uint32_t> hintAtom = atom(QString(MimeNames::kPasswordHintMime));
        TOLVAN_TRY(hintAtom);
        hint = *hintAtom;
    }
    const X11TargetAtoms taken = x11TargetAtoms(targets, m_limits.maxTargets, hint);
    const std::vector<std::uint32_t>& atoms = taken.atoms;

    std::vector<std::pair<std::uint32_t, xcb_get_atom_name_cookie_t>> pending;
    QSet<std::uint32_t> asked;
    for (const std::uint32_t target : atoms) {
        if (target != XCB_ATOM_NONE && !m_atomNames.contains(target) && !asked.contains(target)) {
            asked.insert(target);
            pending.emplace_back(target, xcb_get_atom_name(m_connection, target));
        }
    }
    for (const auto& [target, cookie] : pending) {
        xcb_generic_error_t* error = nullptr;
        const auto reply = owned(xcb_get_atom_name_reply(m_connection, cookie, &error));
        std::free(error);
        if (!reply) {
            if (xcb_connection_has_error(m_connection))
                return connectionError("naming the offered targets");
            continue; // an atom the server does not know names nothing
        }
        const std::optional<QString> name = X11Replies::parseAtomNameReply(replyBytes(*reply));
        if (!name)
            continue; // a reply shorter than the name it claims names nothing
        m_atomNames.insert(target, *name);
        m_atoms.insert(*name, target);
    }

    // Walks the atoms again instead of the pending requests, which keeps the owner's order and
    // takes in the names known before. Atoms that got no name drop out.
    QStringList names;
    for (const std::uint32_t target : atoms) {
        if (const auto found = m_atomNames.constFind(target); found != m_atomNames.cend())
            names.append(*found);
    }
    return names;
}

Error X11SelectionReader::malformedReply(const QString& name)
{
    logger().write(LogType::Error, "The X server's reply for " + describe(name) + " does not hold the value it announces");
    return pasteboardError(PasteboardErrorCode::Unreadable, "The X server sent a malformed reply");
}

// A type that is too large counts as missing, not as a failure: the empty result lets the reading
// go on with other targets, whereas malformedReply returns an error that ends the step. A limit
// below maxTypeBytes comes from readItems, which passes the room left in the total.
std::optional<X11SelectionReader::PropertyData> X11SelectionReader::tooLarge(const QString& name, std::int64_t size,
    std::int64_t limit)
{
    const char* which = limit < m_limits.maxTypeBytes ? "the room left under the total limit of one copy" : "the limit of one type";
    logger().write(LogType::Error, "A clipboard type larger than " + std::string(which) + " (" + std::to_string(limit)
            + " bytes) was passed over: " + describe(name) + ", at least " + std::to_string(size) + " bytes");
    return std::nullopt;
}

// Gives the value with its type and format, or nothing when the owner refuses, writes no property
// or offers more than maxBytes. A timeout, an owner change, a broken connection or a malformed
// reply is an error instead.
Result<std::optional<X11SelectionReader::PropertyData>> X11SelectionReader::convertAtom(std::uint32_t target,
    std::uint32_t time, const QString& name, std::int64_t maxBytes)
{
    // Clears what an earlier conversion may have left, so that a value found in the property after
    // the owner's answer belongs to this request.
    xcb_delete_property(m_connection, m_window, m_dataProperty);
    xcb_convert_selection(m_connection, m_window, m_clipboardAtom, target, m_dataProperty, time);
    xcb_flush(m_connection);

    const std::uint32_t window = m_window;
    const std::uint32_t selection = m_clipboardAtom;
    const std::uint32_t requested = m_dataProperty;
    // A refusal names no property; the time tells it from a late refusal of
    // an earlier reading (one reading asks for each target once).
    Result<EventPointer> event = waitForEvent([&](const xcb_generic_event_t& candidate) {
        if (eventType(candidate) != XCB_SELECTION_NOTIFY)
            return false;
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(candidate);
        // The target is compared as well, so a late answer for another type is passed over and not
        // taken for this one.
        if (notify.requestor != window || notify.selection != selection || notify.target != target)
            return false;
        if (notify.property == XCB_ATOM_NONE)
            return notify.time == time || notify.time == XCB_CURRENT_TIME;
        return notify.property == requested;
    });
    if (!event) {
        logger().write(LogType::Error, "The request for " + describe(name) + " was given up: " + event.error().message);
        retireDataProperty();
        return event.error();
    }
    const std::uint32_t property = reinterpret_cast<const xcb_selection_notify_event_t*>(event->get())->property;
    if (property == XCB_ATOM_NONE)
        return std::optional<PropertyData> {};

    X11PropertyTransfer transfer(m_incrAtom, maxBytes);
    // The 1 has the server delete the property along with the reading, but only if no bytes are
    // left after the reply. For INCR that deletion is the owner's signal to begin sending, so it
    // must not be dropped.
    const auto reply = owned(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, transfer.wordsToRead()), nullptr));
    if (!reply)
        return connectionError("reading the clipboard");
    switch (transfer.takeFirst(replyBytes(*reply))) {
    case X11PropertyTransfer::Step::Complete:
        return std::optional<PropertyData>(transfer.takeData());
    case X11PropertyTransfer::Step::Absent:
        return std::optional<PropertyData> {};
    case X11PropertyTransfer::Step::Incremental:
        return readIncrementally(property, name, maxBytes, transfer);
    case X11PropertyTransfer::Step::TooLarge:
        // A value with bytes left over was not deleted by the reading. Deleting it is right here
        // because it came whole, with no INCR owner waiting for the deletion to send more.
        xcb_delete_property(m_connection, m_window, property);
        xcb_flush(m_connection);
        return tooLarge(name, transfer.seenBytes(), maxBytes);
    // takeFirst does not return AwaitPart; it is named so that the switch covers each step.
    case X11PropertyTransfer::Step::AwaitPart:
    case X11PropertyTransfer::Step::Malformed:
        break;
    }
    xcb_delete_property(m_connection, m_window, property);
    xcb_flush(m_connection);
    return malformedReply(name);
}

// ICCCM's INCR: we deleted the announcing property; the owner now writes one
// part at a time, each after we delete the one before, and ends with an
// empty part.
Result<std::optional<X11SelectionReader::PropertyData>> X11SelectionReader::readIncrementally(std::uint32_t property,
    const QString& name, std::int64_t maxBytes, X11PropertyTransfer& transfer)
{
    xcb_flush(m_connection);
    const std::uint32_t window = m_window;
    for (;;) {
        // Each part gets a fresh timeout, but the step's deadline still bounds them together. Only
        // new values count, because our own deletions are reported as property changes too.
        Result<EventPointer> event = waitForEvent([&](const xcb_generic_event_t& candidate) {
            if (eventType(candidate) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(candidate);
            return notify.window == window && notify.atom == property && notify.state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!event) {
            logger().write(LogType::Error, "The transfer of " + describe(name) + " was given up after "
                    + std::to_string(transfer.receivedBytes()) + " bytes: " + event.error().message);
            retireDataProperty();
            return event.error();
        }
        // Reading deletes the part, and that asks the owner for the next one. The words asked for
        // shrink as parts are kept, so the limit holds for the sum of the parts and not for each
        // alone.
        const auto reply = owned(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, transfer.wordsToRead()),
            nullptr));
        if (!reply)
            return connectionError("reading the clipboard");
        // The continue goes on with the loop, while break leads to the malformed end below.
        // takePart returns neither Absent nor Incremental.
        switch (transfer.takePart(replyBytes(*reply))) {
        case X11PropertyTransfer::Step::Complete:
            return std::optional<PropertyData>(transfer.takeData());
        case X11PropertyTransfer::Step::AwaitPart:
            xcb_flush(m_connection);
            continue;
        case X11PropertyTransfer::Step::TooLarge:
            // The property is given up and not deleted, since deleting it would ask the owner for
            // yet another part.
            retireDataProperty();
            return tooLarge(name, transfer.seenBytes(), maxBytes);
        case X11PropertyTransfer::Step::Absent:
        case X11PropertyTransfer::Step::Incremental:
        case X11PropertyTransfer::Step::Malformed:
            break;
        }
        retireDataProperty();
        return malformedReply(name);
    }
}

Result<std::optional<QByteArray>> X11SelectionReader::convert(const QString& target, std::uint32_t time, std::int64_t maxBytes)
{
    Result<std::uint32_t> targetAtom = atom(target);
    TOLVAN_TRY(targetAtom);
    // No owner can offer a type whose name the server has no atom for, so nothing is requested.
    if (*targetAtom == XCB_ATOM_NONE)
        return std::optional<QByteArray> {};
    Result<std::optional<PropertyData>> data = convertAtom(*targetAtom, time, target, maxBytes);
    TOLVAN_TRY(data);
    if (!data->has_value())
        return std::optional<QByteArray> {};
    return std::optional<QByteArray>(std::move((*data)->bytes));
}

std::optional<X11WindowApplication::NamedApplication> X11SelectionReader::applicationOfWindow(std::uint32_t window)
{
    if (!m_resolver)
        return std::nullopt;
    return X11WindowApplication::resolve(m_connection, m_root, window,
        { m_clientLeaderAtom, m_gtkApplicationIdAtom, m_kdeDesktopFileAtom }, *m_resolver);
}

// Runs the step and, if it fails with m_lost set, runs it once more. The step must therefore call
// connect() itself and build its result from the start each time. A failure that leaves m_lost
// unset, such as an owner that did not answer, is returned as it is.
template<typename Step>
auto X11SelectionReader::withRetry(Step&& step) -> decltype(step())
{
    m_lost = false;
    auto result = step();
    if (result || !m_lost)
        return result;
    logger().write(LogType::Info, "The clipboard reader's window or X connection went away; the step is tried again");
    m_lost = false;
    return step();
}

Result<X11SelectionReader::Listing> X11SelectionReader::readListing()
{
    return withRetry([&] { return readListingOnce(); });
}

Result<X11SelectionReader::Listing> X11SelectionReader::readListingOnce()
{
    beginStep();
    TOLVAN_TRY(connect());
    // What happened while nothing was read: a window destroyed, a
    // connection closed.
    takeEvents();
    // takeEvents may just have learned that the window is gone, so connect() runs again; with
    // window and connection intact it does nothing.
    TOLVAN_TRY(connect());

    const auto owner = owned(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboardAtom), nullptr));
    if (!owner)
        return connectionError("asking for the clipboard owner");
    // The events queued before the owner's reply tell of changes the reply
    // already shows; only those after it are news for this reading.
    while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(m_connection)) {
        EventPointer event(raw, &std::free);
        noteEvent(*event);
    }
    if (m_window == 0)
        return pasteboardError(PasteboardErrorCode::NoDisplay, "The clipboard reader's window was destroyed");
    // From here until the next listing clears it again, an owner change makes waits fail and
    // ensureSameOwner refuse this listing.
    m_ownerChanged = false;

    Listing listing;
    listing.owner = owner->owner;
    listing.watchNumber = m_watchNumber;
    // A clipboard without an owner is no error: the listing simply offers no targets.
    if (owner->owner == XCB_WINDOW_NONE)
        return listing;

    Result<std::uint32_t> time = serverTime();
    TOLVAN_TRY(time);
    listing.time = *time;
    Result<std::optional<PropertyData>> targets = convertAtom(m_targetsAtom, *time, QStringLiteral("TARGETS"), m_limits.maxTypeBytes);
    TOLVAN_TRY(targets);
    // The atoms are read as four-byte units, so another format cannot be a target list. A list
    // over maxTypeBytes arrives here as no value and ends the same way.
    if (!targets->has_value() || (*targets)->format != 32)
        return pasteboardError(PasteboardErrorCode::Unreadable, "The clipboard owner did not list its types");
    Result<QStringList> names = targetNames(**targets);
    TOLVAN_TRY(names);
    listing.offeredTargets = *names;

    // Only the hint is read before the caller decides whether to take the
    // content at all.
    for (const QString& target : hintTargets(*names)) {
        Result<std::optional<QByteArray>> bytes = convert(target, *time, m_limits.maxTypeBytes);
        TOLVAN_TRY(bytes);
        if (bytes->has_value())
            listing.shapingData.insert(target, **bytes);
    }
    // Planned with the links still pending; readLinks adds their bytes to shapingData and plans
    // again.
    listing.plan = planPasteboardRead(listing.offeredTargets, listing.shapingData, LinkReading::Pending);
    if (std::optional<X11WindowApplication::NamedApplication> named = applicationOfWindow(owner->owner)) {
        listing.ownerApplication = std::move(named->application);
        listing.ownerApplicationWindow = named->window;
    }
    return listing;
}

Status X11SelectionReader::ensureSameOwner(const Listing& listing)
{
    TOLVAN_TRY(connect());
    takeEvents();
    TOLVAN_TRY(connect());
    // Tested before the watch numbers, because a change that was seen counts even if the window
    // has been replaced since.
    if (m_ownerChanged)
        return contentChanged();
    // If the listing was made under watch 3 and the window is still the same, the number is still
    // 3 and the flag above is enough. A new window makes it 4, and the owner has to be asked for.
    if (listing.watchNumber == m_watchNumber)
        return {};
    // Our window or connection was made anew since the listing, so owner
    // changes in between went unseen: the owner's window is all there is
    // to compare.
    const auto owner = owned(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboardAtom), nullptr));
    if (!owner)
        return connectionError("asking for the clipboard owner");
    if (owner->owner != listing.owner)
        return contentChanged();
    return {};
}

Result<X11SelectionReader::Listing> X11SelectionReader::readLinks(const Listing& listing)
{
    // With no links to read, the listing goes back as it came, without asking whether the owner is
    // still the same.
    if (!listing.plan.hasUnreadLinks)
        return listing;
    return withRetry([&]() -> Result<Listing> {
        beginStep();
        TOLVAN_TRY(ensureSameOwner(listing));
        // Works on a copy, so a second try starts from the listing as it was given.
        Listing linked = listing;
        for (const QString& target : linkTargets(listing.offeredTargets)) {
            Result<std::optional<QByteArray>> bytes = convert(target, listing.time, m_limits.maxTypeBytes);
            TOLVAN_TRY(bytes);
            if (bytes->has_value())
                linked.shapingData.insert(target, **bytes);
        }
        linked.plan = planPasteboardRead(linked.offeredTargets, linked.shapingData, LinkReading::Done);
        return linked;
    });
}

Result<std::vector<SystemPasteboardItem>> X11SelectionReader::readItems(const Listing& listing,
    const std::vector<QStringList>& wantedTypes)
{
    return withRetry([&]() -> Result<std::vector<SystemPasteboardItem>> {
        beginStep();
        TOLVAN_TRY(ensureSameOwner(listing));
        // What shaping read already counts against the copy's total.
        std::int64_t used = 0;
        // With a total limit of 100 bytes, 60 for one type and 50 already read, the first target
        // may take 50; if it takes 30, the next may take 20. The count lives inside the step, so a
        // second try begins it afresh.
        for (const auto& sources : listing.plan.items) {
            for (const PasteboardTypeSource& source : sources)
                used += source.data ? source.data->size() : 0;
        }
        // resolvePasteboardRead chooses which targets to ask for and calls back for one at a time,
        // so used is up to date before each request.
        return resolvePasteboardRead(listing.plan, wantedTypes, [&](const QString& target) -> Result<std::optional<QByteArray>> {
            // Held at 0 when shaping data alone exceeds the total; then only an empty value still
            // fits.
            const std::int64_t room = std::max<std::int64_t>(0, std::min(m_limits.maxTypeBytes, m_limits.maxTotalBytes - used));
            Result<std::optional<QByteArray>> bytes = convert(target, listing.time, room);
            if (bytes && bytes->has_value())
                used += (*bytes)->size();
            return bytes;
        });
    });
}

} // namespace Platform
