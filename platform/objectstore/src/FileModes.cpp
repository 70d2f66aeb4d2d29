/*
 * Creates folders and files with fixed permission modes and replaces file contents through a
 * temporary sibling. Failures come back as Io errors carrying the system's message, and an empty
 * Status means success. The functions share no state; each closes the descriptor it opens before
 * returning.
 */
#include "FileModes.h"

#include <Platform/ObjectStoreError.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::detail {

namespace {

Error ioError(const std::string& what, int error)
{
    return objectStoreError(ObjectStoreErrorCode::Io, what + ": " + std::strerror(error));
}

} // namespace

Status makePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return objectStoreError(ObjectStoreErrorCode::Io, "cannot create the store folder: " + error.message());
    // Needed because create_directories applies the umask to new folders and leaves an existing
    // folder's mode unchanged.
    if (::chmod(folder.c_str(), kPrivateFolderMode) != 0)
        return ioError("cannot set the store folder's mode", errno);
    return {};
}

Status makePrivateFile(const std::filesystem::path& file)
{
    // Without O_TRUNC an existing file keeps its contents; O_NOFOLLOW makes the open fail if the
    // last path component is a symlink.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (descriptor < 0)
        return ioError("cannot create the store file", errno);
    // The mode given to open is masked by the umask and ignored for an existing file, so it is set
    // again here.
    const int result = ::fchmod(descriptor, kPrivateFileMode);
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    if (result != 0)
        return ioError("cannot set the store file's mode", error);
    return {};
}

Status restrictFileIfPresent(const std::filesystem::path& file)
{
    // A missing file counts as success.
    if (::chmod(file.c_str(), kPrivateFileMode) != 0 && errno != ENOENT)
        return ioError("cannot set a store file's mode", errno);
    return {};
}

Status writeFileAtomically(const std::filesystem::path& file, const char* data, std::size_t size)
{
    // The temporary shares the target's folder because rename cannot cross filesystems.
    std::string temporary = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return ioError("cannot create a file", errno);
    ::fchmod(descriptor, kPrivateFileMode);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t result = ::write(descriptor, data + written, size - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(descriptor);
            ::unlink(temporary.c_str());
            return ioError("cannot write a file", error);
        }
        // A write may be partial: if 4096 of 10000 bytes go out, the next pass sends the remaining
        // 5904.
        written += static_cast<std::size_t>(result);
    }
    const int synced = ::fsync(descriptor);
    const int syncError = errno;
    const int closed = ::close(descriptor);
    const int closeError = errno;
    if (synced != 0 || closed != 0) {
        ::unlink(temporary.c_str());
        return ioError("cannot flush a file", synced != 0 ? syncError : closeError);
    }
    // Replaces any existing target in one step, so readers see either the old or the new contents.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return ioError("cannot move a file into place", error);
    }
    return {};
}

} // namespace Platform::detail
