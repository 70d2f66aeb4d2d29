#include "X11FrontApplicationMonitor.h"

#include "ApplicationIcon.h"

#include <Platform/MainThread.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/TerminalEmulators.h>


#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform {

namespace {

constexpr xcb_window_t kNoWindow = XCB_WINDOW_NONE;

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

} // namespace

std::unique_ptr<X11FrontApplicationMonitor> X11FrontApplicationMonitor::open(
    std::shared_ptr<ApplicationResolver> resolver, std::chrono::milliseconds focusChangeGrace)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    std::shared_ptr<ActiveWindowTracker> tracker = ActiveWindowTracker::shared();
    if (!tracker)
        return nullptr;
    xcb_connection_t* connection = tracker->connection();
    const std::array<const char*, 4> names { "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE", "_NET_WM_PID",
        "_NET_WM_ICON" };
    std::array<xcb_intern_atom_cookie_t, 4> cookies {};
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    Atoms atoms;
    atoms.gtkApplicationId = internAtom(connection, cookies[0]);
    atoms.kdeDesktopFile = internAtom(connection, cookies[1]);
    atoms.wmPid = internAtom(connection, cookies[2]);
    atoms.wmIcon = internAtom(connection, cookies[3]);
    tracker->refresh();
    return std::unique_ptr<X11FrontApplicationMonitor>(
        new X11FrontApplicationMonitor(std::move(tracker), atoms, std::move(resolver), focusChangeGrace));
}

X11FrontApplicationMonitor::X11FrontApplicationMonitor(std::shared_ptr<ActiveWindowTracker> tracker, Atoms atoms,
    std::shared_ptr<ApplicationResolver> resolver, std::chrono::milliseconds focusChangeGrace)
    : m_tracker(std::move(tracker))
    , m_connection(m_tracker->connection())
    , m_atoms(atoms)
    , m_resolver(std::move(resolver))
    , m_focusChangeGrace(focusChangeGrace)
{
}

X11FrontApplicationMonitor::~X11FrontApplicationMonitor()
{
    if (m_changeListener)
        m_tracker->removeChangeListener(*m_changeListener);
}

void X11FrontApplicationMonitor::setActiveWindowChangeHandler(std::function<void()> handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_changeListener)
        m_tracker->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    if (handler)
        m_changeListener = m_tracker->addChangeListener(std::move(handler));
}

std::optional<RunningApplication> X11FrontApplicationMonitor::menuBarOwningApplication()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_tracker->refresh();
    const xcb_window_t remembered = m_tracker->lastForeignWindow();
    if (m_tracker->isBroken() || remembered == XCB_WINDOW_NONE)
        return std::nullopt;
    if (remembered != m_rememberedDescribedWindow || !m_tracker->windowExists(remembered)) {
        m_rememberedDescribed = describe(remembered);
        m_rememberedDescribedWindow = remembered;
    }
    m_tracker->refresh();
    return m_rememberedDescribed;
}

std::optional<RunningApplication> X11FrontApplicationMonitor::frontApplication()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_tracker->refresh();
    if (m_tracker->isBroken())
        return std::nullopt;

    const std::optional<xcb_window_t> active = m_tracker->activeWindow();
    xcb_window_t window = active.value_or(XCB_WINDOW_NONE);
    if (window == XCB_WINDOW_NONE && active && m_tracker->windowBeforeNone() != XCB_WINDOW_NONE
        && std::chrono::steady_clock::now() - m_tracker->noneSince() < m_focusChangeGrace)
        window = m_tracker->windowBeforeNone();
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;

    if (window == m_describedWindow && m_described) {
        // The window manager may leave the property naming a window that has
        // since closed (openbox does when the last window goes).
        if (!m_tracker->windowExists(window)) {
            m_describedWindow = kNoWindow;
            m_described.reset();
        }
    } else {
        m_described = describe(window);
        m_describedWindow = m_described ? window : kNoWindow;
    }
    // The round trips may have queued events the socket will not announce.
    m_tracker->refresh();
    return m_described;
}

std::optional<RunningApplication> X11FrontApplicationMonitor::application(xcb_window_t window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (window == kNoWindow || m_tracker->isBroken())
        return std::nullopt;
    std::optional<RunningApplication> described = describe(window);
    m_tracker->refresh();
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
    if (!m_tracker->windowExists(window))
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
