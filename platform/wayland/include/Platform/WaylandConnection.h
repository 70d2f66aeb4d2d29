#pragma once

#include <Platform/Result.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct pollfd;
struct wl_display;
struct wl_interface;
struct wl_registry;

namespace Platform {

// Error codes of the Wayland layer (Error::code within ErrorDomain::Wayland).
enum class WaylandErrorCode : int {
    NoCompositor = 2701, // no compositor answers at the display name
    ConnectionBroken, // the compositor closed the connection, or a protocol error ended it
};
constexpr ErrorDomain errorDomainOf(WaylandErrorCode) { return ErrorDomain::Wayland; }

// One global the compositor announced in its registry.
struct WaylandGlobal {
    std::uint32_t name { 0 };
    std::string interface;
    std::uint32_t version { 0 };

    bool operator==(const WaylandGlobal&) const = default;
};

// A libwayland-client connection of our own to the session's compositor,
// beside Qt's (whose windows stay on xcb): the back ends that speak Wayland
// protocols (the clipboard, the front application) share it.
//
// Thread: the connection has a thread of its own that dispatches every event
// and runs the work posted to it; every proxy made through it is created,
// used and destroyed there, so no listener ever runs on another thread and
// no proxy needs a lock. Other threads only post work and read the globals.
//
// Errors: `open` fails when no compositor answers; a connection that the
// compositor ends later (it quit, or a protocol error) stops its thread,
// reports isBroken, runs the broken handlers once on its thread and drops
// further work. Nothing is thrown.
//
// Ownership: shared by the back ends; the last holder's release stops the
// thread and disconnects, and must not happen on the connection's thread
// (posted work captures a weak guard). A back end that posts work
// capturing itself must outlive that work, or capture a weak guard.
class WaylandConnection {
public:
    // Connects to `displayName` (a socket name or path, as WAYLAND_DISPLAY
    // holds it; empty takes $WAYLAND_DISPLAY), learns the registry's globals
    // in one round trip, then starts the thread.
    [[nodiscard]] static Result<std::shared_ptr<WaylandConnection>> open(const std::string& displayName = {});

    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // The globals announced so far; any thread.
    std::vector<WaylandGlobal> globals() const;
    // The first global of the interface; any thread.
    std::optional<WaylandGlobal> global(const std::string& interface) const;

    // Runs `work` on the connection's thread, in the order posted; the
    // requests it makes are flushed once it returns. Work posted to a broken
    // or closing connection is dropped (destroyed without running).
    void post(std::function<void()> work);
    // True on the connection's thread.
    bool isCurrent() const;

    bool isBroken() const;
    // Runs once on the connection's thread when the connection breaks.
    void addBrokenHandler(std::function<void()> handler);

    // On the connection's thread only:
    wl_display* display() const { return m_display; }
    // Binds the global at min(version, its own version); null when no such
    // global is known.
    void* bind(const WaylandGlobal& global, const wl_interface& interface, std::uint32_t version);
    // Calls `ready` with the poll events each time `fd` is ready for
    // `events`, and with 0 once `deadline` passes first; the watch ends
    // when `ready` returns false (or the connection closes), and the caller
    // still owns the fd. Lets the thread feed a slow peer without waiting
    // on it.
    void watch(int fd, short events, std::chrono::steady_clock::time_point deadline,
        std::function<bool(short revents)> ready);

    // What the thread and the other threads share (the registry's listener
    // fills in the globals).
    struct Shared;

private:

    explicit WaylandConnection(wl_display* display);
    void run();
    void runPostedWork();
    void breakConnection();
    int pollTimeout() const;
    void serveWatches(const ::pollfd* fds, std::size_t count);

    struct Watch {
        int fd;
        short events;
        std::chrono::steady_clock::time_point deadline;
        std::function<bool(short)> ready;
    };

    wl_display* m_display;
    wl_registry* m_registry { nullptr };
    int m_wakeFd { -1 };
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    // The connection's thread only.
    std::vector<Watch> m_watches;
};

} // namespace Platform
