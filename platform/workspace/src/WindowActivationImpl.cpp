#include <Platform/WindowActivationImpl.h>

#include <Platform/MainThreadCheck.h>

#include "ActiveWindowEvents.h"
#include "X11FrontApplicationMonitor.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform {

namespace {

constexpr WindowId kNoWindow = XCB_WINDOW_NONE;
// _NET_ACTIVE_WINDOW's source indication for a pager, which acts for the
// user: window managers let it through their focus-stealing prevention.
constexpr std::uint32_t kSourceIndicationPager = 2;

template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == screenNumber)
            return screens.data->root;
    }
    return XCB_WINDOW_NONE;
}

} // namespace

WindowActivationImpl::WindowActivationImpl(std::shared_ptr<ApplicationResolver> resolver,
    std::chrono::milliseconds activationTimeout)
    : m_resolver(std::move(resolver))
    , m_activationTimeout(activationTimeout)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_deadline = std::make_unique<QTimer>();
    m_deadline->setSingleShot(true);
    QObject::connect(m_deadline.get(), &QTimer::timeout, [this] {
        processEvents();
        if (!m_pendingCompletion)
            return;
        const bool isActiveNow = m_pendingWindow != kNoWindow && m_activeWindow == m_pendingWindow;
        finishDeactivation(isActiveNow ? std::optional<WindowId>(m_pendingWindow) : std::nullopt);
    });
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    const xcb_window_t root = xcb_connection_has_error(connection) ? kNoWindow
                                                                   : rootWindow(connection, screenNumber);
    const char* name = "_NET_ACTIVE_WINDOW";
    ReplyPointer<xcb_intern_atom_reply_t> atom(
        root == XCB_WINDOW_NONE ? nullptr
                                : xcb_intern_atom_reply(connection,
                                      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                      nullptr),
        &std::free);
    if (!atom) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = root;
    m_activeWindowAtom = atom->atom;

    // Selections are per client: on this connection the mask starts empty,
    // and it is added to rather than replaced all the same.
    ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr),
        &std::free);
    const std::uint32_t mask
        = (attributes ? attributes->your_event_mask : std::uint32_t { 0 }) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    // Selected first, read second: a change between the two is then seen.
    readActiveWindow();

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { processEvents(); });
    processEvents();
}

WindowActivationImpl::~WindowActivationImpl()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_deadline.reset();
    m_notifier.reset();
    m_describer.reset();
    if (m_connection != nullptr)
        xcb_disconnect(m_connection);
}

std::optional<WindowId> WindowActivationImpl::rememberedWindow()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    processEvents();
    if (m_rememberedWindow == kNoWindow || !windowExists(m_rememberedWindow))
        return std::nullopt;
    return m_rememberedWindow;
}

std::optional<RunningApplication> WindowActivationImpl::rememberedApplication()
{
    const std::optional<WindowId> window = rememberedWindow();
    if (!window)
        return std::nullopt;
    if (!m_describer)
        m_describer = X11FrontApplicationMonitor::open(m_resolver);
    return m_describer ? m_describer->application(*window) : std::nullopt;
}

bool WindowActivationImpl::isActive(WindowId window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    processEvents();
    return window != kNoWindow && m_activeWindow == window && windowExists(window);
}

void WindowActivationImpl::activate(QWindow& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    window.show();
    window.raise();
    window.requestActivate();
}

void WindowActivationImpl::deactivate(std::function<void(std::optional<WindowId>)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_pendingCompletion)
        finishDeactivation(std::nullopt);
    if (QWindow* focused = QGuiApplication::focusWindow())
        focused->hide();

    const std::optional<WindowId> target = rememberedWindow();
    m_pendingCompletion = std::move(completion);
    m_pendingWindow = target.value_or(kNoWindow);
    if (!target || m_connection == nullptr) {
        // Answered on the next turn of the loop, as every answer is.
        m_deadline->start(0);
        return;
    }

    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *target;
    message.type = m_activeWindowAtom;
    message.data.data32[0] = kSourceIndicationPager;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = kNoWindow;
    xcb_send_event(m_connection, 0, m_root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
    // Already active (the window manager gave it the focus as ours hid):
    // no change of the property is coming to say so.
    m_deadline->start(m_activeWindow == *target ? std::chrono::milliseconds(0) : m_activationTimeout);
}

void WindowActivationImpl::processEvents()
{
    if (m_connection == nullptr)
        return;
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        return;
    }
    detail::drainActiveWindowChanges(m_connection, m_root, m_activeWindowAtom, [this] { readActiveWindow(); });
}

void WindowActivationImpl::readActiveWindow()
{
    ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    WindowId window = kNoWindow;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
        std::memcpy(&window, xcb_get_property_value(reply.get()), sizeof(window));

    const bool wasOurs = m_activeWindow != kNoWindow && isOurs(m_activeWindow);
    m_activeWindow = window;
    if (window == kNoWindow)
        return;
    if (!isOurs(window))
        m_lastForeignWindow = window;
    else if (!wasOurs)
        m_rememberedWindow = m_lastForeignWindow;

    if (m_pendingCompletion && m_pendingWindow != kNoWindow && window == m_pendingWindow) {
        // Answered from the loop's own turn, never from inside a caller.
        QTimer::singleShot(0, m_deadline.get(), [this] {
            if (m_pendingCompletion && m_activeWindow == m_pendingWindow)
                finishDeactivation(m_pendingWindow);
        });
    }
}

bool WindowActivationImpl::isOurs(WindowId window) const
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow* ours : windows) {
        // Only windows that already have a native window: asking winId of the
        // others would make one.
        if (ours->handle() != nullptr && static_cast<WindowId>(ours->winId()) == window)
            return true;
    }
    return false;
}

bool WindowActivationImpl::windowExists(WindowId window)
{
    if (m_connection == nullptr)
        return false;
    xcb_generic_error_t* error = nullptr;
    ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), &error),
        &std::free);
    std::free(error);
    return attributes != nullptr;
}

void WindowActivationImpl::finishDeactivation(std::optional<WindowId> activated)
{
    m_deadline->stop();
    auto completion = std::move(m_pendingCompletion);
    m_pendingCompletion = nullptr;
    m_pendingWindow = kNoWindow;
    completion(activated);
}

} // namespace Platform
