#include <Platform/StoreLock.h>

#include "FileModes.h"

#include <Platform/ObjectStoreError.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One lock per lock file and process: a flock belongs to an open file
// description, so a second open in the same process would refuse itself.
std::map<std::string, std::weak_ptr<StoreLock>>& registry()
{
    static std::map<std::string, std::weak_ptr<StoreLock>> locks;
    return locks;
}

} // namespace

StoreLock::StoreLock(std::filesystem::path lockFile, int descriptor)
    : m_lockFile(std::move(lockFile))
    , m_descriptor(descriptor)
{
}

StoreLock::~StoreLock()
{
    // Closing the descriptor releases the flock; the file stays, since
    // removing it would race with a process that just opened it.
    ::close(m_descriptor);
}

Result<std::shared_ptr<StoreLock>> StoreLock::acquire(const std::filesystem::path& storeFile)
{
    // One key per store however the path was spelled (a linked folder).
    std::error_code resolveError;
    const std::filesystem::path folder = std::filesystem::canonical(storeFile.parent_path(), resolveError);
    if (resolveError) {
        return objectStoreError(ObjectStoreErrorCode::Io,
            "cannot resolve the store folder " + storeFile.parent_path().string() + ": " + resolveError.message());
    }
    const std::filesystem::path lockFile = folder / (storeFile.filename().string() + ".lock");
    std::lock_guard guard(registryMutex());
    auto& slot = registry()[lockFile.string()];
    if (auto existing = slot.lock())
        return existing;
    const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, detail::kPrivateFileMode);
    if (descriptor < 0) {
        return objectStoreError(ObjectStoreErrorCode::Io,
            "cannot open the store's lock file " + lockFile.string() + ": " + std::strerror(errno));
    }
    ::fchmod(descriptor, detail::kPrivateFileMode);
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            return objectStoreError(ObjectStoreErrorCode::StoreInUse,
                "the store " + storeFile.string() + " is in use by another process");
        }
        return objectStoreError(ObjectStoreErrorCode::Io,
            "cannot lock the store " + storeFile.string() + ": " + std::strerror(error));
    }
    std::shared_ptr<StoreLock> lock(new StoreLock(lockFile, descriptor));
    slot = lock;
    return lock;
}

} // namespace Platform
