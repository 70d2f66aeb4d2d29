#include <Platform/PanelWindow.h>

#include <Platform/MainThreadCheck.h>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform {

namespace {

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

constexpr std::array<std::string_view, 4> kPanelStates {
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_ABOVE",
};
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

xcb_connection_t* x11Connection()
{
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr),
        &std::free);
    if (!reply)
        return {};
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

std::vector<xcb_atom_t> readStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t stateAtom)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr), &std::free);
    std::vector<xcb_atom_t> atoms;
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return atoms;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    return atoms;
}

// What both ways of setting the states need; nothing without X11.
struct PanelStateTarget {
    xcb_connection_t* connection;
    xcb_window_t window;
    xcb_atom_t state;
    xcb_atom_t desktop;
};

std::optional<PanelStateTarget> panelStateTarget(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return std::nullopt;
    const xcb_atom_t stateAtom = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t desktopAtom = internAtom(connection, "_NET_WM_DESKTOP");
    if (stateAtom == XCB_ATOM_NONE || desktopAtom == XCB_ATOM_NONE)
        return std::nullopt;
    return PanelStateTarget { connection, static_cast<xcb_window_t>(window.winId()), stateAtom, desktopAtom };
}

std::vector<xcb_atom_t> missingPanelStates(xcb_connection_t* connection, const std::vector<xcb_atom_t>& present)
{
    std::vector<xcb_atom_t> missing;
    for (std::string_view name : kPanelStates) {
        const xcb_atom_t atom = internAtom(connection, name);
        if (atom != XCB_ATOM_NONE && std::find(present.begin(), present.end(), atom) == present.end())
            missing.push_back(atom);
    }
    return missing;
}

// Adds our states to whatever the toolkit has put there, so neither
// overwrites the other.
void writePanelStates(QWidget& window)
{
    const auto target = panelStateTarget(window);
    if (!target)
        return;
    std::vector<xcb_atom_t> atoms = readStates(target->connection, target->window, target->state);
    const std::vector<xcb_atom_t> missing = missingPanelStates(target->connection, atoms);
    atoms.insert(atoms.end(), missing.begin(), missing.end());
    xcb_change_property(target->connection, XCB_PROP_MODE_REPLACE, target->window, target->state, XCB_ATOM_ATOM, 32,
        static_cast<std::uint32_t>(atoms.size()), atoms.data());
    xcb_change_property(target->connection, XCB_PROP_MODE_REPLACE, target->window, target->desktop, XCB_ATOM_CARDINAL,
        32, 1, &kAllDesktops);
    xcb_flush(target->connection);
}

void sendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
    const std::array<std::uint32_t, 5>& data)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
}

// A window shown again soon after it was hidden can be managed without the
// states written before mapping: the window manager removes them when it
// takes in the earlier withdrawal, which may come after our write. Once the
// window is mapped (and so managed), whatever is missing is asked for the
// way a managed window's states change.
void requestMissingPanelStates(QWidget& window)
{
    const auto target = panelStateTarget(window);
    if (!target)
        return;
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kFromApplication = 1;
    const std::vector<xcb_atom_t> present = readStates(target->connection, target->window, target->state);
    for (xcb_atom_t atom : missingPanelStates(target->connection, present))
        sendToWindowManager(target->connection, target->window, target->state, { kAdd, atom, 0, kFromApplication, 0 });
    sendToWindowManager(target->connection, target->window, target->desktop, { kAllDesktops, kFromApplication, 0, 0, 0 });
    xcb_flush(target->connection);
}

// sway floats an X11 utility window, but centres it on the output on every
// map and every move or resize it asks for; only a command over its IPC
// socket ($SWAYSOCK) puts a floating window where it belongs. One command,
// its answer read and dropped; nothing when sway does not answer.
bool isSwaySession()
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return desktops.contains(QStringLiteral("sway"), Qt::CaseInsensitive);
}

void runSwayCommand(const std::string& command)
{
    const QByteArray path = qgetenv("SWAYSOCK");
    sockaddr_un address {};
    if (path.size() >= static_cast<int>(sizeof address.sun_path))
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // i3's IPC framing: magic, payload length, message type 0 (run command).
        std::string message = "i3-ipc";
        const std::uint32_t header[2] = { static_cast<std::uint32_t>(command.size()), 0 };
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message += command;
        if (::write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size())) {
            char reply[512];
            static_cast<void>(::read(fd, reply, sizeof reply));
        }
    }
    ::close(fd);
}

void placeUnderSway(QWidget& window, QPoint position)
{
    runSwayCommand("[id=" + std::to_string(static_cast<xcb_window_t>(window.winId())) + "] move absolute position "
        + std::to_string(position.x()) + " " + std::to_string(position.y()));
}

class PanelStateWriter final : public QObject {
public:
    explicit PanelStateWriter(QWidget& window)
        : QObject(&window)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The non-spontaneous show comes before the window is mapped.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto& widget = static_cast<QWidget&>(*watched);
            writePanelStates(widget);
            m_awaitingExposure = true;
            if (QWindow* handle = widget.windowHandle(); handle && handle != m_watchedHandle) {
                handle->installEventFilter(this);
                m_watchedHandle = handle;
            }
        } else if (event->type() == QEvent::Expose && m_awaitingExposure && watched == m_watchedHandle
            && m_watchedHandle->isExposed()) {
            // The window is exposed only once the window manager has mapped
            // (and so managed) it.
            m_awaitingExposure = false;
            requestMissingPanelStates(static_cast<QWidget&>(*parent()));
            if (m_isUnderSway)
                placeUnderSway(static_cast<QWidget&>(*parent()), m_wanted);
        } else if (m_isUnderSway && watched == parent() && event->type() == QEvent::Move) {
            // Our own moves say where the panel goes; the window manager's
            // (spontaneous) ones elsewhere are sway's centring.
            auto& widget = static_cast<QWidget&>(*watched);
            if (!event->spontaneous())
                m_wanted = widget.pos();
            else if (widget.pos() != m_wanted && widget.isVisible())
                placeUnderSway(widget, m_wanted);
        }
        return false;
    }

private:
    const bool m_isUnderSway { isSwaySession() };
    QPoint m_wanted;
    bool m_awaitingExposure { false };
    QPointer<QWindow> m_watchedHandle;
};

} // namespace

void makeFloatingPanel(QWidget& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (!window.findChild<PanelStateWriter*>(QString(), Qt::FindDirectChildrenOnly))
        window.installEventFilter(new PanelStateWriter(window));
}

QStringList netWmStates(const QWidget& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window.testAttribute(Qt::WA_WState_Created))
        return {};
    QStringList names;
    for (xcb_atom_t atom : readStates(connection, static_cast<xcb_window_t>(window.winId()),
             internAtom(connection, "_NET_WM_STATE")))
        names << atomName(connection, atom);
    return names;
}

std::optional<std::uint32_t> netWmDesktop(const QWidget& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), internAtom(connection, "_NET_WM_DESKTOP"),
            XCB_ATOM_CARDINAL, 0, 1), nullptr), &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

QScreen* screenUnderPointer()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

QString frameString(const QRect& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> frameFromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> values {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[static_cast<std::size_t>(i)] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace Platform
