#include <Platform/WaylandSession.h>

#include <cstdlib>

namespace Platform {

const WaylandSession& waylandSession()
{
    static const WaylandSession session = [] {
        WaylandSession opened;
        const char* display = std::getenv("WAYLAND_DISPLAY");
        if (!display || !*display)
            return opened;
        Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open(display);
        if (connection)
            opened.connection = *connection;
        else
            opened.failure = connection.error().message;
        return opened;
    }();
    return session;
}

} // namespace Platform
