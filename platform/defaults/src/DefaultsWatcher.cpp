/*
 * Turns inotify events on a few folders into at most one onChange call per batch. The constructor
 * adds the watches and starts the thread only if at least one succeeded. run() then sleeps in poll
 * until events or a stop signal arrive, drains the queue and filters the events by folder and
 * name. The destructor signals through an eventfd and joins before it closes the descriptors the
 * thread uses.
 */
#include "DefaultsWatcher.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Platform {

namespace {

// Finished writes, renames into or out of the folder, and removals: an
// in-place write is seen when it is closed, not at each partial write.
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

} // namespace

DefaultsWatcher::DefaultsWatcher(std::vector<Watch> watches, std::function<void()> onChange)
    : m_watches(std::move(watches))
    , m_onChange(std::move(onChange))
{
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_inotify < 0 || m_stop < 0)
        return;
    for (const auto& watch : m_watches) {
        const int descriptor = ::inotify_add_watch(m_inotify, watch.folder.c_str(), kEvents | IN_ONLYDIR);
        // Failures are stored too, as -1, so that the same index fits m_watches and m_descriptors
        // in run().
        m_descriptors.push_back(descriptor);
        if (descriptor >= 0)
            m_isWatching = true;
    }
    if (m_isWatching)
        m_thread = std::thread([this] { run(); });
}

DefaultsWatcher::~DefaultsWatcher()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_stop >= 0)
        ::close(m_stop);
}

void DefaultsWatcher::run()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        pollfd descriptors[2] = { { m_inotify, POLLIN, 0 }, { m_stop, POLLIN, 0 } };
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (descriptors[1].revents != 0)
            return;
        bool isRelevant = false;
        // Reads the non-blocking queue until nothing is left, so that many events lead to one
        // call.
        for (;;) {
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Events vary in size: len counts the name and its padding after the header.
                offset += ssize_t(sizeof(inotify_event) + event->len);
                // The kernel's queue was full and events were lost, so a change is assumed.
                if (event->mask & IN_Q_OVERFLOW) {
                    isRelevant = true;
                    continue;
                }
                if (event->len == 0)
                    continue;
                // Watches on one folder share a descriptor, so the search goes on after a mismatch
                // of names.
                for (std::size_t index = 0; index < m_watches.size(); ++index) {
                    if (m_descriptors[index] == event->wd && m_watches[index].name == event->name)
                        isRelevant = true;
                }
            }
        }
        if (isRelevant)
            m_onChange();
    }
}

} // namespace Platform
