#pragma once

// Another program's window for the window tests, and the window manager's
// side of them, read as any other client would.

#include <Platform/WindowActivation.h>

#include <MainLoop.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace Tolvan::X11Testing {

using namespace std::chrono_literals;

// The windows the window manager names in a property of the root window
// (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST), read on a connection of the
// test's own.
inline std::vector<Platform::WindowId> windowManagerList(const char* name)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    std::vector<Platform::WindowId> windows;
    if (atom) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr),
            &std::free);
        if (reply && reply->format == 32) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
            windows.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
        }
    }
    xcb_disconnect(connection);
    return windows;
}

// The window manager's word on the active window.
inline Platform::WindowId activeWindow()
{
    const std::vector<Platform::WindowId> active = windowManagerList("_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

// Whether the window manager has taken the window on.
inline bool isManaged(Platform::WindowId window)
{
    const std::vector<Platform::WindowId> managed = windowManagerList("_NET_CLIENT_LIST");
    return std::find(managed.begin(), managed.end(), window) != managed.end();
}

inline bool runTool(const QStringList& arguments)
{
    return QProcess::execute(arguments.first(), arguments.mid(1)) == 0;
}

// Another program's window, made by tolvan-recording-window, that reports
// every key it gets.
class Recorder {
public:
    explicit Recorder(const QString& className)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + "/tolvan-recording-window");
        m_process.setArguments({ className });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const bool announced
            = Platform::runMainLoopUntil([this] { return hasLine("window "); }, Platform::kWindowManagerDeadline);
        if (announced)
            m_window = m_lines.section('\n', 0, 0).section(' ', 1).toUInt();
    }
    ~Recorder() { close(); }

    Platform::WindowId window() const { return m_window; }

    void close()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool hasLine(const QString& prefix)
    {
        m_lines += QString::fromUtf8(m_process.readAllStandardOutput());
        for (const QString& line : m_lines.split('\n')) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }

    bool waitForLine(const QString& prefix, std::chrono::milliseconds timeout = Platform::kWindowManagerDeadline)
    {
        return Platform::runMainLoopUntil([&] { return hasLine(prefix); }, timeout);
    }

    // Every key line so far.
    QStringList keys()
    {
        hasLine({});
        return m_lines.split('\n').filter(QRegularExpression("^key "));
    }

    // Brings the window to the front, as the user's click would. Only a
    // window the manager has taken on can be brought there; a new one it
    // makes active by itself.
    bool activate()
    {
        if (!Platform::runMainLoopUntil([this] { return isManaged(m_window); }, Platform::kWindowManagerDeadline))
            return false;
        if (activeWindow() != m_window)
            runTool({ "xdotool", "windowactivate", QString::number(m_window) });
        return Platform::runMainLoopUntil(
            [this] { return activeWindow() == m_window; }, Platform::kWindowManagerDeadline);
    }

private:
    QProcess m_process;
    QString m_lines;
    Platform::WindowId m_window { 0 };
};

// The window manager takes windows on: it makes a probe window active.
// (tests/e2e/with-xvfb.sh starts a test only once it manages windows.)
inline bool waitForWindowManager()
{
    QWidget probe;
    probe.resize(20, 20);
    probe.show();
    return Platform::runMainLoopUntil(
        [&] { return activeWindow() == probe.winId(); }, Platform::kWindowManagerDeadline);
}

} // namespace Tolvan::X11Testing
