#pragma once

#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace Platform::detail {

// The external files that undo steps still refer to. A save that deletes the
// last row referring to a file would remove it; while the file is pinned the
// removal waits, and the last pin to go removes it unless a save referred to
// the content again meanwhile. Pins live in memory only: the store's
// garbage collection on opening takes whatever a crash left behind.
//
// Thread: safe. Shared by its store's ExternalStorage and every pin, so a pin
// may outlive the store (an undo manager that outlives its container).
class ExternalPins : public std::enable_shared_from_this<ExternalPins> {
public:
    explicit ExternalPins(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    // Keeps the file while the answer lives.
    std::shared_ptr<void> pin(const QString& hash);
    bool isPinned(const QString& hash) const;
    // The file's last reference is gone: answers true when a pin keeps it
    // (then the last pin removes it), false when it may go now.
    bool deferRemoval(const QString& hash);
    // The content is referred to again: a pending removal is called off.
    void keep(const QString& hash);

private:
    void unpin(const QString& hash);

    const std::filesystem::path m_folder;
    mutable std::mutex m_mutex;
    std::map<QString, int> m_counts;
    std::set<QString> m_removalPending;
};

} // namespace Platform::detail
