#include "X11FrontApplicationMonitor.h"

#include "ActiveWindowEvents.h"
#include "ApplicationIcon.h"

#include <Platform/MainThread.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/TerminalEmulators.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform {

namespace {

constexpr xcb_window_t kNoWindow = XCB_WINDOW_NONE;

// One of this process's own top-level windows (the window manager names the
// client window, which is the QWindow's own).
bool isOwnWindow(xcb_window_t window)
{
    for (const QWindow* own : QGuiApplication::allWindows()) {
        if (own->handle() && own->winId() == window)
            return true;
    }
    return false;
}
constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;

// Text properties of other programs' windows are read up to this many
// bytes; ids and class names are far shorter, and the resolver turns down
// anything long.
constexpr std::uint32_t kMaxTextPropertyWords = 256;
// _NET_WM_ICON is read up to 4 MiB: several sizes up to 512 pixels a side.
constexpr std::uint32_t kMaxIconPropertyWords = 1024 * 1024;

// One property as the server holds it: nothing when the window is gone or
// the property is not set.
struct Property {
    xcb_atom_t type { XCB_ATOM_NONE };
    std::uint8_t format { 0 };
    QByteArray bytes;
};

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom,
    std::uint32_t maxWords)
{
    return xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords);
}

std::optional<Property> takeProperty(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(connection, cookie, &error), &std::free);
    std::free(error);
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    Property property;
    property.type = reply->type;
    property.format = reply->format;
    property.bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    return property;
}

QString utf8Text(const std::optional<Property>& property)
{
    if (!property || property->format != 8)
        return {};
    QByteArray bytes = property->bytes;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

std::optional<std::uint32_t> firstWord(const std::optional<Property>& property)
{
    if (!property || property->format != 32 || property->bytes.size() < 4)
        return std::nullopt;
    std::uint32_t word = 0;
    std::memcpy(&word, property->bytes.constData(), sizeof(word));
    return word;
}

xcb_atom_t internAtom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : kNoAtom;
}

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

std::unique_ptr<X11FrontApplicationMonitor> X11FrontApplicationMonitor::open(
    std::shared_ptr<ApplicationResolver> resolver, std::chrono::milliseconds focusChangeGrace)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_window_t root = rootWindow(connection, screenNumber);
    if (root == XCB_WINDOW_NONE) {
        xcb_disconnect(connection);
        return nullptr;
    }

    const std::array<const char*, 5> names { "_NET_ACTIVE_WINDOW", "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE",
        "_NET_WM_PID", "_NET_WM_ICON" };
    std::array<xcb_intern_atom_cookie_t, 5> cookies {};
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    Atoms atoms;
    atoms.activeWindow = internAtom(connection, cookies[0]);
    atoms.gtkApplicationId = internAtom(connection, cookies[1]);
    atoms.kdeDesktopFile = internAtom(connection, cookies[2]);
    atoms.wmPid = internAtom(connection, cookies[3]);
    atoms.wmIcon = internAtom(connection, cookies[4]);
    if (atoms.activeWindow == XCB_ATOM_NONE) {
        xcb_disconnect(connection);
        return nullptr;
    }

    return std::unique_ptr<X11FrontApplicationMonitor>(
        new X11FrontApplicationMonitor(connection, root, atoms, std::move(resolver), focusChangeGrace));
}

X11FrontApplicationMonitor::X11FrontApplicationMonitor(xcb_connection_t* connection, xcb_window_t root, Atoms atoms,
    std::shared_ptr<ApplicationResolver> resolver, std::chrono::milliseconds focusChangeGrace)
    : m_connection(connection)
    , m_root(root)
    , m_atoms(atoms)
    , m_resolver(std::move(resolver))
    , m_focusChangeGrace(focusChangeGrace)
{
    // Selections are per client, so on this connection the mask starts out
    // empty; it is still added to rather than replaced, so that whatever this
    // connection ever selects keeps working.
    const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(m_connection, m_root);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(m_connection, cookie, nullptr), &std::free);
    const std::uint32_t mask
        = (attributes ? attributes->your_event_mask : std::uint32_t { 0 }) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);

    // Selected first, read second: a change between the two is then seen.
    readActiveWindow();

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { processEvents(); });
    processEvents();
}

X11FrontApplicationMonitor::~X11FrontApplicationMonitor()
{
    delete m_notifier;
    xcb_disconnect(m_connection);
}

void X11FrontApplicationMonitor::processEvents()
{
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        return;
    }
    detail::drainActiveWindowChanges(m_connection, m_root, m_atoms.activeWindow, [this] { readActiveWindow(); });
}

void X11FrontApplicationMonitor::readActiveWindow()
{
    const std::optional<Property> property
        = takeProperty(m_connection, requestProperty(m_connection, m_root, m_atoms.activeWindow, 1));
    std::optional<xcb_window_t> window;
    if (property)
        window = property->type == XCB_ATOM_WINDOW ? firstWord(property).value_or(kNoWindow) : kNoWindow;

    const xcb_window_t before = m_activeWindow.value_or(XCB_WINDOW_NONE);
    if (window == XCB_WINDOW_NONE && before != XCB_WINDOW_NONE) {
        m_previousWindow = before;
        m_noneSince = std::chrono::steady_clock::now();
    }
    if (!window)
        m_previousWindow = XCB_WINDOW_NONE; // no window manager: nothing to bridge
    const bool changed = window != m_activeWindow;
    m_activeWindow = window;
    if (window && *window != XCB_WINDOW_NONE && !isOwnWindow(*window))
        m_rememberedWindow = *window;
    // Handlers usually ask again, which drains events and may land here: a
    // change seen then is told by the call that is already telling.
    if (changed && m_changeHandler && !m_isNotifying) {
        m_isNotifying = true;
        QMetaObject::invokeMethod(this, [this] {
            m_isNotifying = false;
            if (m_changeHandler)
                m_changeHandler();
        }, Qt::QueuedConnection);
    }
}

std::optional<RunningApplication> X11FrontApplicationMonitor::menuBarOwningApplication()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    processEvents();
    if (xcb_connection_has_error(m_connection) || m_rememberedWindow == XCB_WINDOW_NONE)
        return std::nullopt;
    if (m_rememberedWindow != m_rememberedDescribedWindow || !windowExists(m_rememberedWindow)) {
        m_rememberedDescribed = describe(m_rememberedWindow);
        m_rememberedDescribedWindow = m_rememberedWindow;
    }
    processEvents();
    return m_rememberedDescribed;
}

std::optional<RunningApplication> X11FrontApplicationMonitor::frontApplication()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    processEvents();
    if (xcb_connection_has_error(m_connection))
        return std::nullopt;

    xcb_window_t window = m_activeWindow.value_or(XCB_WINDOW_NONE);
    if (window == XCB_WINDOW_NONE && m_activeWindow && m_previousWindow != XCB_WINDOW_NONE
        && std::chrono::steady_clock::now() - m_noneSince < m_focusChangeGrace)
        window = m_previousWindow;
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;

    if (window == m_describedWindow && m_described) {
        // The window manager may leave the property naming a window that has
        // since closed (openbox does when the last window goes).
        if (!windowExists(window)) {
            m_describedWindow = kNoWindow;
            m_described.reset();
        }
    } else {
        m_described = describe(window);
        m_describedWindow = m_described ? window : kNoWindow;
    }
    // The round trips may have queued events the socket will not announce.
    processEvents();
    return m_described;
}

std::optional<RunningApplication> X11FrontApplicationMonitor::application(xcb_window_t window)
{
    if (window == kNoWindow || xcb_connection_has_error(m_connection))
        return std::nullopt;
    std::optional<RunningApplication> described = describe(window);
    processEvents();
    return described;
}

std::optional<RunningApplication> X11FrontApplicationMonitor::describe(xcb_window_t window)
{
    const auto wmClassCookie = requestProperty(m_connection, window, XCB_ATOM_WM_CLASS, kMaxTextPropertyWords);
    const auto gtkCookie = requestProperty(m_connection, window, m_atoms.gtkApplicationId, kMaxTextPropertyWords);
    const auto kdeCookie = requestProperty(m_connection, window, m_atoms.kdeDesktopFile, kMaxTextPropertyWords);
    const auto pidCookie = requestProperty(m_connection, window, m_atoms.wmPid, 1);
    const std::optional<Property> wmClass = takeProperty(m_connection, wmClassCookie);
    const std::optional<Property> gtk = takeProperty(m_connection, gtkCookie);
    const std::optional<Property> kde = takeProperty(m_connection, kdeCookie);
    const std::optional<Property> pid = takeProperty(m_connection, pidCookie);

    // A window that went away answers every request with an error: there is
    // no application to tell about.
    if (!windowExists(window))
        return std::nullopt;

    WindowApplicationHints hints;
    hints.gtkApplicationId = utf8Text(gtk);
    hints.kdeDesktopFile = utf8Text(kde);
    if (wmClass && wmClass->format == 8) {
        // Two NUL-terminated Latin-1 strings, instance then class.
        const QList<QByteArray> parts = wmClass->bytes.split('\0');
        if (!parts.isEmpty())
            hints.windowClassInstance = QString::fromLatin1(parts.at(0));
        if (parts.size() > 1)
            hints.windowClassName = QString::fromLatin1(parts.at(1));
    }

    const ApplicationIdentity identity = m_resolver->resolve(hints);
    RunningApplication application;
    application.bundleIdentifier = identity.bundleIdentifier;
    application.localizedName = identity.name;
    application.windowClassName = identity.windowClassName;
    application.isTerminalEmulator
        = isTerminalEmulator(m_resolver->categories(identity.bundleIdentifier), identity.windowClassName);
    application.icon = iconForDesktopEntry(identity.iconName, RunningApplication::kIconSide);
    if (application.icon.isNull())
        application.icon = windowIcon(window);
    if (application.icon.isNull())
        application.icon = genericApplicationIcon(RunningApplication::kIconSide);
    if (const std::optional<std::uint32_t> processId = firstWord(pid); processId && pid->type == XCB_ATOM_CARDINAL)
        application.pid = *processId;
    return application;
}

bool X11FrontApplicationMonitor::windowExists(xcb_window_t window)
{
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), &error),
        &std::free);
    std::free(error);
    return attributes != nullptr;
}

QImage X11FrontApplicationMonitor::windowIcon(xcb_window_t window)
{
    const std::optional<Property> property
        = takeProperty(m_connection, requestProperty(m_connection, window, m_atoms.wmIcon, kMaxIconPropertyWords));
    if (!property || property->format != 32 || property->type != XCB_ATOM_CARDINAL)
        return {};
    // Any client may set the property empty; there is then nothing to copy
    // (and no buffer to copy from).
    if (property->bytes.size() < qsizetype { sizeof(std::uint32_t) })
        return {};
    std::vector<std::uint32_t> words(static_cast<std::size_t>(property->bytes.size()) / sizeof(std::uint32_t));
    std::memcpy(words.data(), property->bytes.constData(), words.size() * sizeof(std::uint32_t));
    return iconFromWindowIconProperty(words.data(), words.size(), RunningApplication::kIconSide);
}

} // namespace Platform
