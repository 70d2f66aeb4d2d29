#pragma once

#include <Platform/Result.h>

#include <filesystem>
#include <memory>

namespace Platform {

// The exclusive hold of one process on one store: a flock on
// "<store file>.lock" (0600) beside the store, kept while any holder lives.
// Everything that writes the store's files (saves, the clean-up of unused
// content files, migrations, moving a damaged store aside) runs under it, so
// a second process never deletes or duplicates the files of the first.
//
// Within one process the lock is shared: acquiring it again for the same
// store answers the same instance. Another process holding it answers
// ObjectStoreErrorCode::StoreInUse; a lock file that cannot be made, Io.
//
// Thread: acquire from any thread; the lock is released when the last
// holder drops it (or the process ends, which the kernel sees to).
class StoreLock {
public:
    // The folder of `storeFile` must exist; links on its path are resolved.
    [[nodiscard]] static Result<std::shared_ptr<StoreLock>> acquire(const std::filesystem::path& storeFile);

    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    const std::filesystem::path& lockFile() const { return m_lockFile; }

private:
    StoreLock(std::filesystem::path lockFile, int descriptor);

    std::filesystem::path m_lockFile;
    int m_descriptor;
};

} // namespace Platform
