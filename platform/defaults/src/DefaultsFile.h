#pragma once

#include <Platform/Result.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The file operations under the defaults: bounded reads that never block,
// atomic private writes through symbolic links, and keeping a bad file aside
// instead of overwriting it. Errors carry errno as the code.
namespace Platform::DefaultsFile {

// What tells one version of the file from another. Anyone's write gives a new
// inode (an atomic rename), a new size or a new modification time. The change
// time is left out: our own rename of a finished temporary file changes it.
struct Stamp {
    dev_t device { 0 };
    ino_t inode { 0 };
    off_t size { 0 };
    std::time_t modifiedSeconds { 0 };
    long modifiedNanoseconds { 0 };

    bool operator==(const Stamp&) const = default;
};

// One look at the path, symbolic links followed.
struct Snapshot {
    enum class Kind { Missing, Regular, NotRegular };

    Kind kind { Kind::Missing };
    // The bytes of a regular file.
    std::string bytes;
    // Of the opened file; absent when the path is missing.
    std::optional<Stamp> stamp;
};

// Opens without blocking (a FIFO or a device at the path never stalls the
// caller) and looks at the type of what was opened before reading it. A
// regular file larger than maxSize, or one that cannot be opened or read, is
// an error; anything that is not a regular file is Kind::NotRegular, unread.
Result<Snapshot> read(const std::filesystem::path& file, std::size_t maxSize);

// The stamp of what the path names now (links followed); nullopt when missing.
Result<std::optional<Stamp>> stamp(const std::filesystem::path& file);

// Where a write of the path lands: the path itself, or the final target of
// the chain of symbolic links it names (a dangling link's target included).
Result<std::filesystem::path> resolveTarget(const std::filesystem::path& file);

// Replaces the target of the path (see resolveTarget) with the contents, mode
// 0600, through a temporary file beside the target, fsync and rename, then
// syncs the folder; a link stays a link. Missing folders are created with mode
// 0700. Refuses (EEXIST) when the target exists and is not a regular file.
// Answers the stamp of the file written.
Result<Stamp> writeAtomically(const std::filesystem::path& file, std::string_view contents);

// Renames the file to a free "<file>.corrupt-<UTC timestamp>[-n]" beside it
// and answers the new path. Never replaces an existing file.
Result<std::filesystem::path> moveAside(const std::filesystem::path& file);

// Writes the contents (mode 0600) to a free "<file>.corrupt-<UTC timestamp>[-n]"
// beside the file and answers its path. Never replaces an existing file.
Result<std::filesystem::path> saveAside(const std::filesystem::path& file, std::string_view contents);

} // namespace Platform::DefaultsFile
