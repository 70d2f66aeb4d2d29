#include <Platform/WaylandConnection.h>

#include <Platform/BuildInfo.h>
#include <Platform/Fatal.h>
#include <Platform/SystemLog.h>

#include <wayland-client.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

namespace Platform {

namespace {

const SystemLogger& logger()
{
    static const SystemLogger instance(std::string(kBundleIdentifier), "Wayland");
    return instance;
}

Error waylandError(WaylandErrorCode code, std::string message) { return Error { code, std::move(message) }; }

} // namespace

// What the connection's thread and the other threads share, under `mutex`.
struct WaylandConnection::Shared {
    mutable std::mutex mutex;
    std::vector<WaylandGlobal> globals;
    std::deque<std::function<void()>> work;
    std::vector<std::function<void()>> brokenHandlers;
    bool isBroken { false };
    bool isStopping { false };
    std::thread::id threadId;
};

namespace {

void handleGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* shared = static_cast<WaylandConnection::Shared*>(data);
    const std::lock_guard lock(shared->mutex);
    shared->globals.push_back({ name, interface, version });
}

void handleGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* shared = static_cast<WaylandConnection::Shared*>(data);
    const std::lock_guard lock(shared->mutex);
    std::erase_if(shared->globals, [name](const WaylandGlobal& global) { return global.name == name; });
}

const wl_registry_listener kRegistryListener { handleGlobal, handleGlobalRemove };

} // namespace

Result<std::shared_ptr<WaylandConnection>> WaylandConnection::open(const std::string& displayName)
{
    wl_display* display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
    if (!display) {
        return waylandError(WaylandErrorCode::NoCompositor,
            std::string("No Wayland compositor answers: ") + std::strerror(errno));
    }
    std::shared_ptr<WaylandConnection> connection(new WaylandConnection(display));
    connection->m_registry = wl_display_get_registry(display);
    wl_registry_add_listener(connection->m_registry, &kRegistryListener, connection->m_shared.get());
    // The globals are known before the first question about them; until the
    // thread starts, this thread is the only one that touches the display.
    if (wl_display_roundtrip(display) < 0)
        return waylandError(WaylandErrorCode::ConnectionBroken, "The Wayland compositor closed the connection at once");
    connection->m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->m_wakeFd < 0)
        return waylandError(WaylandErrorCode::ConnectionBroken, std::string("No event fd: ") + std::strerror(errno));
    connection->m_thread = std::thread([raw = connection.get()] { raw->run(); });
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display)
    : m_display(display)
    , m_shared(std::make_shared<Shared>())
{
}

WaylandConnection::~WaylandConnection()
{
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        fatalError("A Wayland connection was released on its own thread");
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->isStopping = true;
    }
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        static_cast<void>(::write(m_wakeFd, &one, sizeof one));
        m_thread.join();
    }
    // Work that never ran is destroyed here, off the thread; its captures
    // must not touch proxies.
    m_shared->work.clear();
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

std::vector<WaylandGlobal> WaylandConnection::globals() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->globals;
}

std::optional<WaylandGlobal> WaylandConnection::global(const std::string& interface) const
{
    const std::lock_guard lock(m_shared->mutex);
    const auto found = std::find_if(m_shared->globals.begin(), m_shared->globals.end(),
        [&](const WaylandGlobal& global) { return global.interface == interface; });
    if (found == m_shared->globals.end())
        return std::nullopt;
    return *found;
}

void WaylandConnection::post(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->isBroken || m_shared->isStopping)
            return;
        m_shared->work.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    static_cast<void>(::write(m_wakeFd, &one, sizeof one));
}

bool WaylandConnection::isCurrent() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->threadId == std::this_thread::get_id();
}

bool WaylandConnection::isBroken() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->isBroken;
}

void WaylandConnection::addBrokenHandler(std::function<void()> handler)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->brokenHandlers.push_back(std::move(handler));
}

void* WaylandConnection::bind(const WaylandGlobal& global, const wl_interface& interface, std::uint32_t version)
{
    return wl_registry_bind(m_registry, global.name, &interface, std::min(version, global.version));
}

void WaylandConnection::runPostedWork()
{
    std::uint64_t count = 0;
    static_cast<void>(::read(m_wakeFd, &count, sizeof count));
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(m_shared->mutex);
            if (m_shared->work.empty() || m_shared->isStopping)
                return;
            work = std::move(m_shared->work.front());
            m_shared->work.pop_front();
        }
        work();
    }
}

void WaylandConnection::breakConnection()
{
    std::vector<std::function<void()>> handlers;
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->isBroken)
            return;
        m_shared->isBroken = true;
        handlers.swap(m_shared->brokenHandlers);
    }
    const int error = wl_display_get_error(m_display);
    logger().write(LogType::Error,
        std::string("The Wayland connection broke: ") + (error ? std::strerror(error) : "closed by the compositor"));
    for (const std::function<void()>& handler : handlers)
        handler();
}

void WaylandConnection::run()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->threadId = std::this_thread::get_id();
    }
    const int displayFd = wl_display_get_fd(m_display);
    for (;;) {
        {
            const std::lock_guard lock(m_shared->mutex);
            if (m_shared->isStopping)
                return;
        }
        while (wl_display_prepare_read(m_display) != 0) {
            if (wl_display_dispatch_pending(m_display) < 0) {
                breakConnection();
                return;
            }
        }
        // A compositor slow to read leaves requests queued: wait until the
        // socket takes them too, not only for events.
        short displayEvents = POLLIN;
        if (wl_display_flush(m_display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(m_display);
                breakConnection();
                return;
            }
            displayEvents |= POLLOUT;
        }
        std::vector<pollfd> fds { { displayFd, displayEvents, 0 }, { m_wakeFd, POLLIN, 0 } };
        for (const Watch& watch : m_watches)
            fds.push_back({ watch.fd, watch.events, 0 });
        if (::poll(fds.data(), fds.size(), pollTimeout()) < 0 && errno != EINTR) {
            wl_display_cancel_read(m_display);
            breakConnection();
            return;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(m_display) < 0) {
                breakConnection();
                return;
            }
        } else {
            wl_display_cancel_read(m_display);
        }
        if (wl_display_dispatch_pending(m_display) < 0) {
            breakConnection();
            return;
        }
        serveWatches(fds.data() + 2, fds.size() - 2);
        if (fds[1].revents & POLLIN)
            runPostedWork();
    }
}

void WaylandConnection::watch(int fd, short events, std::chrono::steady_clock::time_point deadline,
    std::function<bool(short revents)> ready)
{
    m_watches.push_back({ fd, events, deadline, std::move(ready) });
}

int WaylandConnection::pollTimeout() const
{
    if (m_watches.empty())
        return -1;
    const auto now = std::chrono::steady_clock::now();
    auto nearest = m_watches.front().deadline;
    for (const Watch& watch : m_watches)
        nearest = std::min(nearest, watch.deadline);
    if (nearest <= now)
        return 0;
    // Rounded up, so a wake never comes just before the deadline.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(nearest - now).count());
}

void WaylandConnection::serveWatches(const ::pollfd* fds, std::size_t count)
{
    // Watches added while serving start with the next poll.
    std::vector<Watch> served;
    served.swap(m_watches);
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t index = 0; index < served.size(); ++index) {
        Watch& watch = served[index];
        const short revents = index < count ? fds[index].revents : 0;
        bool keep = true;
        if (revents != 0)
            keep = watch.ready(revents);
        else if (watch.deadline <= now)
            keep = watch.ready(0) && watch.deadline > now;
        if (keep)
            m_watches.push_back(std::move(watch));
    }
}

} // namespace Platform
