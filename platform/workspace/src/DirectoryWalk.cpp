#include "DirectoryWalk.h"

#include "NativePath.h"

#include <Platform/WorkspaceError.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

// The open folders from the walked one down to the current one. Each level
// is opened relative to its parent's descriptor with O_NOFOLLOW, so a folder
// swapped for a link while we walk is refused instead of followed.
class FolderStack {
public:
    FolderStack() = default;
    FolderStack(const FolderStack&) = delete;
    FolderStack& operator=(const FolderStack&) = delete;
    ~FolderStack()
    {
        for (DIR* folder : m_folders)
            closedir(folder);
    }

    bool isEmpty() const { return m_folders.empty(); }
    // Levels below the walked folder.
    int depth() const { return static_cast<int>(m_folders.size()) - 1; }
    DIR* top() const { return m_folders.back(); }

    // Takes ownership of `descriptor`; false (and closed) when it cannot be
    // read as a folder.
    bool push(int descriptor)
    {
        DIR* folder = fdopendir(descriptor);
        if (!folder) {
            close(descriptor);
            return false;
        }
        m_folders.push_back(folder);
        return true;
    }

    void pop()
    {
        closedir(m_folders.back());
        m_folders.pop_back();
    }

private:
    std::vector<DIR*> m_folders;
};

bool isDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

std::int64_t saturatingAdd(std::int64_t total, std::int64_t amount)
{
    if (amount > std::numeric_limits<std::int64_t>::max() - total)
        return std::numeric_limits<std::int64_t>::max();
    return total + amount;
}

} // namespace

Result<DirectorySize> walkDirectory(const QByteArray& nativePath, const DirectoryWalkLimits& limits)
{
    const Clock::time_point start = Clock::now();

    // The walked folder itself may be a link: it is what the user named.
    const int rootDescriptor = open(nativePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootDescriptor < 0) {
        const int errorNumber = errno;
        if (errorNumber == ENOTDIR) {
            struct stat status {};
            if (stat(nativePath.constData(), &status) == 0)
                return workspaceError(WorkspaceErrorCode::NotADirectory, "Not a folder");
        }
        return pathLookupError(errorNumber);
    }

    FolderStack folders;
    if (!folders.push(rootDescriptor))
        return workspaceError(WorkspaceErrorCode::Unreadable, "The folder cannot be read");

    DirectorySize result;
    while (!folders.isEmpty()) {
        // A read error ends that folder's listing like its end does; what
        // was read of it still counts.
        const dirent* entry = readdir(folders.top());
        if (!entry) {
            folders.pop();
            continue;
        }
        if (isDotOrDotDot(entry->d_name))
            continue;

        if (result.entryCount >= limits.maxEntries || Clock::now() - start >= limits.maxDuration) {
            result.isCutShort = true;
            break;
        }
        ++result.entryCount;

        const int parent = dirfd(folders.top());
        struct stat status {};
        if (fstatat(parent, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;

        if (S_ISREG(status.st_mode)) {
            result.bytes = saturatingAdd(result.bytes, static_cast<std::int64_t>(status.st_size));
        } else if (S_ISDIR(status.st_mode)) {
            if (folders.depth() >= limits.maxDepth) {
                result.isCutShort = true;
                continue;
            }
            const int child = openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                folders.push(child);
        }
    }
    return result;
}

} // namespace Platform
