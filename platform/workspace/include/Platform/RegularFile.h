#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Platform {

// The first bytes of a regular file and the file's whole size.
struct RegularFileHead {
    QByteArray bytes;
    std::int64_t size { 0 };

    // Every byte of the file was read.
    bool isWhole() const { return bytes.size() == size; }
    bool operator==(const RegularFileHead&) const = default;
};

// Reads at most `maxBytes` from the start of the regular file at `path`.
//
// Only a regular file is ever read: a pipe, a device or a socket can block
// its reader for good (a FIFO no one writes to) or never end (/dev/zero),
// and a path names whatever the copying program chose. A symbolic link is
// resolved first; the target is then opened O_RDONLY | O_NONBLOCK |
// O_NOFOLLOW, so neither a pipe nor a link swapped in after the check is
// followed or waited on, and fstat on that descriptor decides.
//
// A regular file on a stalled network mount can still hold the calling
// thread: callers run this on a worker and stop waiting after a time limit.
//
// Errors: NotFound, NotARegularFile (folders, pipes, devices, sockets),
// Unreadable (permission, a read error, a path holding a NUL). Reentrant,
// any thread.
[[nodiscard]] Result<RegularFileHead> readRegularFileHead(const QString& path, std::int64_t maxBytes);

} // namespace Platform
