#include "X11SelectionReader.h"

#include <Platform/BuildInfo.h>
#include <Platform/PasteboardError.h>
#include <Platform/SystemLog.h>

#include <xcb/xcb.h>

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

// More targets than any real owner offers; the rest are not looked at.
constexpr std::size_t kMaxTargets = 4096;

const SystemLogger& logger()
{
    static const SystemLogger instance(std::string(kBundleIdentifier), "SystemPasteboard");
    return instance;
}

template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, void (*)(void*)>;

template<typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

std::uint8_t eventType(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

std::string describe(const QString& target) { return target.toStdString(); }

} // namespace

X11SelectionReader::X11SelectionReader(PasteboardReadLimits limits)
    : m_limits(limits)
{
}

X11SelectionReader::~X11SelectionReader() { disconnect(); }

Status X11SelectionReader::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return {};
    disconnect();

    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        disconnect();
        return pasteboardError(PasteboardErrorCode::NoDisplay, "Could not connect to the X display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        disconnect();
        return pasteboardError(PasteboardErrorCode::NoDisplay, "The X display has no such screen");
    }
    m_root = screens.data->root;

    const std::array<const char*, 5> names { "CLIPBOARD", "TARGETS", "INCR", "_TOLVAN_PASTEBOARD_DATA", "_TOLVAN_PASTEBOARD_TIME" };
    std::array<xcb_intern_atom_cookie_t, 5> cookies {};
    for (std::size_t index = 0; index < names.size(); ++index)
        cookies[index] = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(names[index])), names[index]);
    std::array<std::uint32_t, 5> atoms {};
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto reply = owned(xcb_intern_atom_reply(m_connection, cookies[index], nullptr));
        if (!reply)
            return connectionError("naming atoms");
        atoms[index] = reply->atom;
    }
    m_clipboardAtom = atoms[0];
    m_targetsAtom = atoms[1];
    m_incrAtom = atoms[2];
    m_dataProperty = atoms[3];
    m_timeProperty = atoms[4];

    m_window = xcb_generate_id(m_connection);
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, 0, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    xcb_flush(m_connection);
    return {};
}

void X11SelectionReader::disconnect()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_window = 0;
    m_atoms.clear();
    m_atomNames.clear();
}

// A request we gave up on may still be answered, into the property it
// named; later requests name another one, so a late answer cannot mix into
// theirs. The window stays: an owner answering into a window that is gone
// would get an X error, which ends many Xlib programs.
void X11SelectionReader::retireDataProperty()
{
    if (!m_connection)
        return; // the connection broke; the next one starts afresh
    const QByteArray name = "_TOLVAN_PASTEBOARD_DATA_" + QByteArray::number(++m_retiredProperties);
    const auto reply = owned(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()), nullptr));
    if (reply)
        m_dataProperty = reply->atom;
}

Error X11SelectionReader::connectionError(const char* what)
{
    disconnect();
    return pasteboardError(PasteboardErrorCode::NoDisplay, std::string("The X connection broke while ") + what);
}

Result<X11SelectionReader::EventPointer> X11SelectionReader::waitForEvent(
    const std::function<bool(const xcb_generic_event_t&)>& matches)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + m_limits.timeout;
    for (;;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
            EventPointer event(raw, &std::free);
            if (matches(*event))
                return event;
        }
        if (xcb_connection_has_error(m_connection))
            return connectionError("waiting for the clipboard owner");
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return pasteboardError(PasteboardErrorCode::Timeout, "The clipboard owner did not answer in time");
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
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
    xcb_flush(m_connection);
    const std::uint32_t window = m_window;
    const std::uint32_t property = m_timeProperty;
    Result<EventPointer> event = waitForEvent([&](const xcb_generic_event_t& candidate) {
        if (eventType(candidate) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(candidate);
        return notify.window == window && notify.atom == property;
    });
    if (!event)
        return event.error();
    return reinterpret_cast<const xcb_property_notify_event_t*>(event->get())->time;
}

Result<std::uint32_t> X11SelectionReader::atom(const QString& name)
{
    if (const auto found = m_atoms.constFind(name); found != m_atoms.cend())
        return *found;
    const QByteArray latin1 = name.toLatin1();
    const auto reply = owned(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 1, static_cast<std::uint16_t>(std::min<qsizetype>(latin1.size(), 0xffff)), latin1.constData()),
        nullptr));
    if (!reply)
        return connectionError("naming a target");
    if (reply->atom != XCB_ATOM_NONE) {
        m_atoms.insert(name, reply->atom);
        m_atomNames.insert(reply->atom, name);
    }
    return reply->atom;
}

Result<QStringList> X11SelectionReader::targetNames(const PropertyData& targets)
{
    std::vector<std::uint32_t> atoms(std::min<std::size_t>(static_cast<std::size_t>(targets.bytes.size()) / 4, kMaxTargets));
    std::memcpy(atoms.data(), targets.bytes.constData(), atoms.size() * 4);

    std::vector<std::pair<std::uint32_t, xcb_get_atom_name_cookie_t>> pending;
    for (const std::uint32_t target : atoms) {
        if (target != XCB_ATOM_NONE && !m_atomNames.contains(target)
            && std::none_of(pending.begin(), pending.end(), [&](const auto& entry) { return entry.first == target; }))
            pending.emplace_back(target, xcb_get_atom_name(m_connection, target));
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
        const QString name = QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        m_atomNames.insert(target, name);
        m_atoms.insert(name, target);
    }

    QStringList names;
    for (const std::uint32_t target : atoms) {
        if (const auto found = m_atomNames.constFind(target); found != m_atomNames.cend())
            names.append(*found);
    }
    return names;
}

std::optional<X11SelectionReader::PropertyData> X11SelectionReader::tooLarge(const QString& name, std::int64_t size)
{
    logger().write(LogType::Error, "A clipboard type larger than the limit was passed over: " + describe(name) + ", at least "
            + std::to_string(size) + " bytes");
    return std::nullopt;
}

Result<std::optional<X11SelectionReader::PropertyData>> X11SelectionReader::convertAtom(std::uint32_t target,
    std::uint32_t time, const QString& name)
{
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
        if (notify.requestor != window || notify.selection != selection || notify.target != target)
            return false;
        if (notify.property == XCB_ATOM_NONE)
            return notify.time == time || notify.time == XCB_CURRENT_TIME;
        return notify.property == requested;
    });
    if (!event) {
        logger().write(LogType::Error, "The clipboard owner did not answer a request for " + describe(name) + ": " + event.error().message);
        retireDataProperty();
        return event.error();
    }
    const std::uint32_t property = reinterpret_cast<const xcb_selection_notify_event_t*>(event->get())->property;
    if (property == XCB_ATOM_NONE)
        return std::optional<PropertyData> {};

    const auto maxWords = static_cast<std::uint32_t>(std::min<std::int64_t>(m_limits.maxTypeBytes / 4 + 1, std::numeric_limits<std::uint32_t>::max()));
    const auto reply = owned(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords), nullptr));
    if (!reply)
        return connectionError("reading the clipboard");
    if (reply->type == XCB_ATOM_NONE)
        return std::optional<PropertyData> {};
    if (reply->type == m_incrAtom)
        return readIncrementally(property, name);

    const int length = xcb_get_property_value_length(reply.get());
    if (reply->bytes_after > 0 || length > m_limits.maxTypeBytes) {
        xcb_delete_property(m_connection, m_window, property);
        xcb_flush(m_connection);
        return tooLarge(name, std::int64_t { length } + reply->bytes_after);
    }
    return std::optional<PropertyData>(PropertyData {
        QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length), reply->type, reply->format });
}

// ICCCM's INCR: we deleted the announcing property; the owner now writes one
// part at a time, each after we delete the one before, and ends with an
// empty part.
Result<std::optional<X11SelectionReader::PropertyData>> X11SelectionReader::readIncrementally(std::uint32_t property,
    const QString& name)
{
    xcb_flush(m_connection);
    const std::uint32_t window = m_window;
    PropertyData data;
    for (;;) {
        Result<EventPointer> event = waitForEvent([&](const xcb_generic_event_t& candidate) {
            if (eventType(candidate) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(candidate);
            return notify.window == window && notify.atom == property && notify.state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!event) {
            logger().write(LogType::Error, "The clipboard owner stopped sending " + describe(name) + ": " + event.error().message);
            retireDataProperty();
            return event.error();
        }
        const std::int64_t room = m_limits.maxTypeBytes - data.bytes.size();
        const auto maxWords = static_cast<std::uint32_t>(std::clamp<std::int64_t>(room / 4 + 1, 1, std::numeric_limits<std::uint32_t>::max()));
        const auto reply = owned(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords), nullptr));
        if (!reply)
            return connectionError("reading the clipboard");
        if (reply->type == XCB_ATOM_NONE)
            continue;
        const int length = xcb_get_property_value_length(reply.get());
        if (length == 0) {
            data.type = reply->type;
            data.format = reply->format;
            return std::optional<PropertyData>(std::move(data));
        }
        if (reply->bytes_after > 0 || length > room) {
            retireDataProperty();
            return tooLarge(name, data.bytes.size() + std::int64_t { length } + reply->bytes_after);
        }
        data.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        xcb_flush(m_connection);
    }
}

Result<X11SelectionReader::Listing> X11SelectionReader::readListing()
{
    if (Status connected = connect(); !connected)
        return connected.error();

    const auto owner = owned(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboardAtom), nullptr));
    if (!owner)
        return connectionError("asking for the clipboard owner");
    if (owner->owner == XCB_WINDOW_NONE)
        return Listing {};

    Result<std::uint32_t> time = serverTime();
    if (!time)
        return time.error();
    Result<std::optional<PropertyData>> targets = convertAtom(m_targetsAtom, *time, QStringLiteral("TARGETS"));
    if (!targets)
        return targets.error();
    if (!targets->has_value() || (*targets)->format != 32)
        return pasteboardError(PasteboardErrorCode::Unreadable, "The clipboard owner did not list its types");
    Result<QStringList> names = targetNames(**targets);
    if (!names)
        return names.error();

    QHash<QString, QByteArray> shaping;
    for (const QString& target : shapingTargets(*names)) {
        Result<std::optional<QByteArray>> bytes = convert(target, *time);
        if (!bytes)
            return bytes.error();
        if (bytes->has_value())
            shaping.insert(target, **bytes);
    }
    return Listing { planPasteboardRead(*names, shaping), *time };
}

Result<std::optional<QByteArray>> X11SelectionReader::convert(const QString& target, std::uint32_t time)
{
    if (Status connected = connect(); !connected)
        return connected.error();
    Result<std::uint32_t> targetAtom = atom(target);
    if (!targetAtom)
        return targetAtom.error();
    if (*targetAtom == XCB_ATOM_NONE)
        return std::optional<QByteArray> {};
    Result<std::optional<PropertyData>> data = convertAtom(*targetAtom, time, target);
    if (!data)
        return data.error();
    if (!data->has_value())
        return std::optional<QByteArray> {};
    return std::optional<QByteArray>(std::move((*data)->bytes));
}

} // namespace Platform
