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

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Tolvan::X11Testing {

using namespace std::chrono_literals;

// The window manager's word on the active window, read on a connection of
// the test's own.
inline Platform::WindowId activeWindow()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char* name = "_NET_ACTIVE_WINDOW";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    Platform::WindowId window = 0;
    if (atom) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        if (reply && xcb_get_property_value_length(reply.get()) >= 4)
            std::memcpy(&window, xcb_get_property_value(reply.get()), sizeof(window));
    }
    xcb_disconnect(connection);
    return window;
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
        const bool announced = Platform::runMainLoopUntil([this] { return hasLine("window "); }, 10s);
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

    bool waitForLine(const QString& prefix, std::chrono::milliseconds timeout = 5s)
    {
        return Platform::runMainLoopUntil([&] { return hasLine(prefix); }, timeout);
    }

    // Every key line so far.
    QStringList keys()
    {
        hasLine({});
        return m_lines.split('\n').filter(QRegularExpression("^key "));
    }

    // Brings the window to the front, as the user's click would.
    bool activate()
    {
        if (Platform::runMainLoopUntil([this] { return activeWindow() == m_window; }, 2s))
            return true;
        runTool({ "xdotool", "windowactivate", QString::number(m_window) });
        return Platform::runMainLoopUntil([this] { return activeWindow() == m_window; }, 5s);
    }

private:
    QProcess m_process;
    QString m_lines;
    Platform::WindowId m_window { 0 };
};

// The window manager started by with-xvfb.sh may still be starting: a window
// mapped before it is ready may never be managed. It is ready once it frames
// a probe window.
inline bool waitForWindowManager()
{
    return Platform::runMainLoopUntil(
        [] {
            QWidget probe;
            probe.resize(20, 20);
            probe.show();
            const bool managed = Platform::runMainLoopUntil([&] { return activeWindow() == probe.winId(); }, 1s);
            return managed;
        },
        20s);
}

} // namespace Tolvan::X11Testing
