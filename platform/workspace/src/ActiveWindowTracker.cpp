/*
 * Keeps a cached reading of the root window's _NET_ACTIVE_WINDOW over an xcb connection of its
 * own. Socket activity or a direct refresh() drains the event queue; a pass that saw the property
 * change leads to readActiveWindow, which updates the cached values and queues tellListeners on
 * the event loop. shared() remembers the tracker only weakly, so the last holder's release runs
 * the destructor and closes the connection.
 */
#include "ActiveWindowTracker.h"

#include "ActiveWindowEvents.h"

#include <Platform/MainThreadCheck.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform {

namespace {

constexpr xcb_window_t kNoWindow = XCB_WINDOW_NONE;
// _NET_ACTIVE_WINDOW's source indication for a pager, which acts for the
// user: window managers let it through their focus-stealing prevention.
constexpr std::uint32_t kSourceIndicationPager = 2;

// xcb allocates replies with malloc and leaves them to the caller, so they are released with
// std::free, not delete.
template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// Walks the server's screens to the one xcb_connect picked. A number past the end gives kNoWindow,
// which shared() treats as a failed connection.
xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == screenNumber)
            return screens.data->root;
    }
    return kNoWindow;
}

} // namespace

std::shared_ptr<ActiveWindowTracker> ActiveWindowTracker::shared()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Main thread only, so the slot needs no lock.
    static std::weak_ptr<ActiveWindowTracker> current;
    // An expired slot means the last holder let go, so a new tracker is opened. Failures are not
    // remembered: the next call tries again.
    if (std::shared_ptr<ActiveWindowTracker> tracker = current.lock())
        return tracker;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    // The null name makes xcb read DISPLAY, which also sets the screen number: ":0.1" gives 1.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    const xcb_window_t root = xcb_connection_has_error(connection) ? kNoWindow : rootWindow(connection, screenNumber);
    const char* name = "_NET_ACTIVE_WINDOW";
    ReplyPointer<xcb_intern_atom_reply_t> atom(root == kNoWindow
            ? nullptr
            : xcb_intern_atom_reply(connection,
                  xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    // xcb_connect returns an object even when it fails, and that too must be given back with
    // xcb_disconnect.
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The constructor is private, out of make_shared's reach. From here on the tracker owns the
    // connection.
    std::shared_ptr<ActiveWindowTracker> tracker(new ActiveWindowTracker(connection, root, atom->atom));
    current = tracker;
    return tracker;
}

ActiveWindowTracker::ActiveWindowTracker(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t activeWindowAtom)
    : m_connection(connection)
    , m_root(root)
    , m_activeWindowAtom(activeWindowAtom)
{
    // Selections are per client, so on this connection the mask starts out
    // empty; it is still added to rather than replaced.
    ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr),
        &std::free);
    const std::uint32_t mask
        = (attributes ? attributes->your_event_mask : std::uint32_t { 0 }) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);

    // Selected first, read second: a change between the two is then seen.
    readActiveWindow();

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { refresh(); });
    // The round trips above may have moved events into xcb's own queue, where the notifier cannot
    // see them.
    refresh();
}

ActiveWindowTracker::~ActiveWindowTracker()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The notifier must go while its descriptor is still open. Left to QObject's child cleanup, it
    // would outlive the connection closed below.
    delete m_notifier;
    xcb_disconnect(m_connection);
}

const QWindow* ActiveWindowTracker::ownWindow(xcb_window_t window)
{
    for (const QWindow* own : QGuiApplication::allWindows()) {
        if (own->handle() != nullptr && static_cast<xcb_window_t>(own->winId()) == window)
            return own;
    }
    return nullptr;
}

bool ActiveWindowTracker::isBroken() const { return xcb_connection_has_error(m_connection) != 0; }

void ActiveWindowTracker::refresh()
{
    // An xcb connection never recovers from an error, and a closed socket can keep reporting
    // itself readable, so the notifier is switched off to stop it waking the loop again and again.
    if (isBroken()) {
        m_notifier->setEnabled(false);
        return;
    }
    detail::drainActiveWindowChanges(m_connection, m_root, m_activeWindowAtom, [this] { readActiveWindow(); });
}

void ActiveWindowTracker::readActiveWindow()
{
    xcb_generic_error_t* error = nullptr;
    // Length 1 counts 32-bit units, enough for one window id. Any type is accepted so that a
    // property of an unexpected type reads as 0 rather than as absent.
    ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_root, m_activeWindowAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), &error),
        &std::free);
    std::free(error);
    std::optional<xcb_window_t> window;
    if (reply && reply->type != XCB_ATOM_NONE) {
        window = kNoWindow;
        if (reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
            std::memcpy(&*window, xcb_get_property_value(reply.get()), sizeof(xcb_window_t));
    }

    const xcb_window_t before = m_activeWindow.value_or(kNoWindow);
    // An empty optional does not equal kNoWindow, so only a property that really names no window
    // gets in here. Going from window 42 to 0 stores 42 and the time; reading 0 again changes
    // neither, as `before` is then 0.
    if (window == kNoWindow && before != kNoWindow) {
        m_windowBeforeNone = before;
        m_noneSince = std::chrono::steady_clock::now();
    }
    if (!window)
        m_windowBeforeNone = kNoWindow; // no window manager: nothing to bridge
    const bool changed = window != m_activeWindow;
    m_activeWindow = window;
    // Our own windows and 0 leave the old value standing: going from an editor to one of our
    // panels still names the editor.
    if (window && *window != kNoWindow && !ownWindow(*window))
        m_lastForeignWindow = *window;
    // Listeners usually ask again, which drains events and may land here: a
    // change seen then is told by the turn that is already queued.
    if (changed && !m_listeners.empty() && !m_isTelling) {
        m_isTelling = true;
        // With this object as context, Qt drops the queued call if the tracker is destroyed first.
        QMetaObject::invokeMethod(this, [this] { tellListeners(); }, Qt::QueuedConnection);
    }
}

void ActiveWindowTracker::tellListeners()
{
    // Cleared before the calls, so that a change a listener brings in by refreshing queues another
    // turn.
    m_isTelling = false;
    // A listener may add or remove listeners (its own included).
    std::vector<std::weak_ptr<std::function<void()>>> listeners;
    // Weak copies let a listener removed by an earlier one in this turn be skipped; one added now
    // waits for the next turn.
    for (const auto& [id, listener] : m_listeners)
        listeners.push_back(listener);
    for (const auto& weakListener : listeners) {
        // The locked pointer keeps the function alive while it runs, even if it removes itself.
        if (const auto listener = weakListener.lock())
            (*listener)();
    }
}

// Asks the server for the window's attributes: a destroyed window gives an error instead of a
// reply. This is a blocking round trip, and its answer can be outdated as soon as it arrives.
bool ActiveWindowTracker::windowExists(xcb_window_t window)
{
    if (window == kNoWindow || isBroken())
        return false;
    xcb_generic_error_t* error = nullptr;
    ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), &error),
        &std::free);
    std::free(error);
    return attributes != nullptr;
}

void ActiveWindowTracker::requestActivation(xcb_window_t window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_activeWindowAtom;
    message.data.data32[0] = kSourceIndicationPager;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = kNoWindow;
    // Window managers listen on the root with these masks. This is only a request: m_activeWindow
    // changes once the property does and is read again.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
}

int ActiveWindowTracker::addChangeListener(std::function<void()> listener)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Ids rise and are not reused after a removal, so an old id cannot remove a newer listener.
    // The map's order also makes listeners run in the order they were added.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::make_shared<std::function<void()>>(std::move(listener)));
    return id;
}

void ActiveWindowTracker::removeChangeListener(int id)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // An unknown id is ignored.
    m_listeners.erase(id);
}

} // namespace Platform
