#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Platform {

// Tells when a file may have been changed by someone else. Watches the
// folders that hold the file and, for a symbolic link, its target, because an
// editor that saves through a rename replaces the file's inode and a watch on
// the file itself would go quiet after the first save. Events for other names
// in those folders are ignored.
//
// Thread: one thread of its own, which calls onChange after each batch of
// events; onChange must not destroy the watcher. Owned by the defaults it
// serves; destruction stops and joins the thread and no call follows it.
// A folder that cannot be watched (missing, no inotify left) is logged by
// the owner through isWatching() and otherwise only costs the live updates:
// the defaults still read the file again before each write.
class DefaultsWatcher {
public:
    struct Watch {
        std::filesystem::path folder;
        std::string name;
    };

    DefaultsWatcher(std::vector<Watch> watches, std::function<void()> onChange);
    ~DefaultsWatcher();

    DefaultsWatcher(const DefaultsWatcher&) = delete;
    DefaultsWatcher& operator=(const DefaultsWatcher&) = delete;

    bool isWatching() const { return m_isWatching; }

private:
    void run();

    std::vector<Watch> m_watches;
    std::vector<int> m_descriptors;
    std::function<void()> m_onChange;
    int m_inotify { -1 };
    int m_stop { -1 };
    bool m_isWatching { false };
    std::thread m_thread;
};

} // namespace Platform
