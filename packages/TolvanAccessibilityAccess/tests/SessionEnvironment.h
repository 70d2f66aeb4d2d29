#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace TolvanAccessibilityAccess {

// Sets XDG_SESSION_TYPE and WAYLAND_DISPLAY (nullopt unsets) for one test and
// puts both back as they were.
class SessionEnvironment {
public:
    SessionEnvironment(std::optional<QByteArray> sessionType, std::optional<QByteArray> waylandDisplay)
        : m_sessionType(read("XDG_SESSION_TYPE"))
        , m_waylandDisplay(read("WAYLAND_DISPLAY"))
    {
        write("XDG_SESSION_TYPE", sessionType);
        write("WAYLAND_DISPLAY", waylandDisplay);
    }
    ~SessionEnvironment()
    {
        write("XDG_SESSION_TYPE", m_sessionType);
        write("WAYLAND_DISPLAY", m_waylandDisplay);
    }
    SessionEnvironment(const SessionEnvironment&) = delete;
    SessionEnvironment& operator=(const SessionEnvironment&) = delete;

    static SessionEnvironment x11() { return { QByteArray("x11"), std::nullopt }; }
    static SessionEnvironment wayland() { return { QByteArray("wayland"), QByteArray("wayland-0") }; }

private:
    static std::optional<QByteArray> read(const char* name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    static void write(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::optional<QByteArray> m_sessionType;
    std::optional<QByteArray> m_waylandDisplay;
};

} // namespace TolvanAccessibilityAccess
