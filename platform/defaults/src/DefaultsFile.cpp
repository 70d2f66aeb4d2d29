/*
 * Reads, replaces and sets aside one file with POSIX calls. A replacement finds the file behind
 * the links, fills and syncs a temporary file in the same folder, and renames it over the target,
 * so a reader meets the old contents or the new ones but no mixture. The functions share no state;
 * a caller compares the stamps they answer to notice a change from outside.
 */
#include "DefaultsFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::DefaultsFile {

namespace fs = std::filesystem;

namespace {

// Messages name the operation and the system's reason, never the path: the
// caller decides what of it may reach the log.
Error systemError(const char* operation, int code)
{
    return posixError(code, std::string(operation) + ": " + std::strerror(code));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // close() reports write-back errors on some filesystems, so a write must
    // look at its answer.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Makes each prefix in turn, for "/a/b" first "/", then "/a", then "/a/b", and requires those that
// already exist to be folders.
Status createDirectories(const fs::path& directory)
{
    fs::path prefix;
    for (const auto& component : directory) {
        prefix /= component;
        // Other mkdir errors are passed over, since a parent closed to new entries may still hold
        // the rest of the path; the stat after the loop settles it.
        if (::mkdir(prefix.c_str(), 0700) == 0 || errno != EEXIST)
            continue;
        struct stat info {};
        if (::stat(prefix.c_str(), &info) != 0)
            return systemError("stat folder", errno);
        if (!S_ISDIR(info.st_mode))
            return systemError("create folder", ENOTDIR);
    }
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0)
        return systemError("create folder", errno);
    return {};
}

Status writeAll(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return systemError("write", errno);
        }
        contents.remove_prefix(std::size_t(written));
    }
    return {};
}

// A rename changes the folder, not the file, so a crash may undo the new name until the folder
// itself is synced.
Status syncDirectory(const fs::path& directory)
{
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return systemError("open folder", errno);
    // Some filesystems cannot sync a folder; the rename is then as durable as
    // they make it.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        return systemError("sync folder", errno);
    return {};
}

// A hidden temporary file beside the target, complete and synced.
Result<fs::path> writeTemporary(const fs::path& file, std::string_view contents)
{
    const fs::path directory = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    TOLVAN_TRY(createDirectories(directory));
    // Beside the target because rename cannot cross filesystems. mkostemp replaces the six X
    // characters in place, so the pattern then holds the real name.
    std::string pattern = (directory / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return systemError("create temporary file", errno);
    const fs::path temporary(pattern);
    // From here on the temporary file exists, so each failure removes it. The Error is built
    // before the unlink, which could change errno.
    auto fail = [&](Error error) -> Result<fs::path> {
        ::unlink(temporary.c_str());
        return error;
    };
    if (::fchmod(fd.get(), 0600) != 0)
        return fail(systemError("chmod", errno));
    if (auto status = writeAll(fd.get(), contents); !status)
        return fail(status.error());
    // The bytes must be on disk before the caller renames the file; otherwise a crash could leave
    // the final name on an incomplete file.
    if (::fsync(fd.get()) != 0)
        return fail(systemError("fsync", errno));
    // release() comes first so that the destructor does not close the same number again, which
    // another thread may have been given by then.
    if (::close(fd.release()) != 0)
        return fail(systemError("close", errno));
    return temporary;
}

std::string utcTimestamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts {};
    ::gmtime_r(&now, &parts);
    char text[32] {};
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

Result<fs::path> renameToFreeAsideName(const fs::path& from, const fs::path& original)
{
    const std::string stem = original.string() + ".corrupt-" + utcTimestamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const fs::path candidate = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        // The flag makes the check and the rename one step, so a file that appears at the name in
        // between is not replaced.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            (void)syncDirectory(original.parent_path().empty() ? fs::path(".") : original.parent_path());
            return candidate;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return systemError("rename aside", errno);
        // No RENAME_NOREPLACE on this filesystem: check, then rename.
        struct stat info {};
        // lstat, so that a dangling link at the name counts as taken too.
        if (::lstat(candidate.c_str(), &info) == 0)
            continue;
        if (::rename(from.c_str(), candidate.c_str()) != 0)
            return systemError("rename aside", errno);
        return candidate;
    }
    return systemError("rename aside", EEXIST);
}

Stamp stampOf(const struct stat& info)
{
    return Stamp { info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec };
}

} // namespace

Result<Snapshot> read(const fs::path& file, std::size_t maxSize)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer, and a start-up must never wait on the settings file.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return Snapshot {};
        return systemError("open", errno);
    }
    // Asks the open descriptor, not the path, so type, size and stamp belong to the file being
    // read even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return systemError("stat", errno);
    if (!S_ISREG(info.st_mode))
        return Snapshot { Snapshot::Kind::NotRegular, {}, stampOf(info) };
    if (std::uint64_t(info.st_size) > maxSize)
        return posixError(EFBIG, "larger than " + std::to_string(maxSize) + " bytes");

    // The size is only a hint: the file may grow while it is read.
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return systemError("read", errno);
        }
        if (count == 0)
            break;
        // Checked before appending, so the text never outgrows the limit: with a limit of 10 and 8
        // bytes held, 2 more are taken and 3 are refused.
        if (contents.size() + std::size_t(count) > maxSize)
            return posixError(EFBIG, "larger than " + std::to_string(maxSize) + " bytes");
        contents.append(buffer, std::size_t(count));
    }
    return Snapshot { Snapshot::Kind::Regular, std::move(contents), stampOf(info) };
}

Result<std::optional<Stamp>> stamp(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return std::optional<Stamp>();
        return systemError("stat", errno);
    }
    return std::optional<Stamp>(stampOf(info));
}

// Follows the links one by one, since the last target may not exist yet and is still the place to
// write. Links among the parent folders are left to the kernel.
Result<fs::path> resolveTarget(const fs::path& file)
{
    // The kernel's own limit on links in one lookup.
    constexpr int kMaxLinks = 40;
    fs::path current = file;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return current;
            return systemError("stat", errno);
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        std::string target(std::size_t(PATH_MAX), '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0)
            return systemError("read link", errno);
        // readlink cuts a long target without an error, so a full buffer may hold only part of it.
        if (std::size_t(length) >= target.size())
            return systemError("read link", ENAMETOOLONG);
        target.resize(std::size_t(length));
        const fs::path next(target);
        // A relative target counts from the link's own folder: "/a/x" pointing to "b/y" leads to
        // "/a/b/y".
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return systemError("follow links", ELOOP);
}

Result<Stamp> writeAtomically(const fs::path& file, std::string_view contents)
{
    auto target = resolveTarget(file);
    TOLVAN_TRY(target);
    struct stat existing {};
    // rename would put a regular file in place of a FIFO or a device. A failed stat passes, as on
    // the first write, when nothing is there.
    if (::stat(target->c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return posixError(EEXIST, "the path holds something other than a regular file; it is not replaced");
    auto temporary = writeTemporary(*target, contents);
    TOLVAN_TRY(temporary);
    // Taken before the rename, which keeps device, inode, size and modification time. Afterwards
    // the path could already name a file someone else put there.
    struct stat written {};
    if (::stat(temporary->c_str(), &written) != 0) {
        const int code = errno;
        ::unlink(temporary->c_str());
        return systemError("stat", code);
    }
    if (::rename(temporary->c_str(), target->c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary->c_str());
        return systemError("rename", code);
    }
    // The new contents are already in place, so an error from here concerns durability, not the
    // replacement.
    TOLVAN_TRY(syncDirectory(temporary->parent_path()));
    return stampOf(written);
}

Result<fs::path> moveAside(const fs::path& file)
{
    // Beside the target, so a link keeps pointing where the next write goes.
    auto target = resolveTarget(file);
    TOLVAN_TRY(target);
    return renameToFreeAsideName(*target, *target);
}

Result<fs::path> saveAside(const fs::path& file, std::string_view contents)
{
    auto target = resolveTarget(file);
    TOLVAN_TRY(target);
    // The bytes are complete and synced before they get the aside name, so that name never shows a
    // partial copy. The original is not touched.
    auto temporary = writeTemporary(*target, contents);
    TOLVAN_TRY(temporary);
    auto moved = renameToFreeAsideName(*temporary, *target);
    if (!moved)
        ::unlink(temporary->c_str());
    return moved;
}

} // namespace Platform::DefaultsFile
