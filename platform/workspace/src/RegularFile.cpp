#include <Platform/RegularFile.h>

#include "NativePath.h"

#include <Platform/WorkspaceError.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace Platform {

namespace {

// Closes the descriptor whatever way the read ends.
class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

Error notRegular() { return workspaceError(WorkspaceErrorCode::NotARegularFile, "Not a regular file"); }

} // namespace

Result<RegularFileHead> readRegularFileHead(const QString& path, std::int64_t maxBytes)
{
    const std::optional<QByteArray> native = nativePath(path);
    if (!native)
        return workspaceError(WorkspaceErrorCode::Unreadable, "The path holds a NUL character");

    // The links are resolved here so that the open below may refuse any
    // link at all: what is opened is what was checked.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(native->constData(), nullptr), &std::free);
    if (!resolved)
        return pathLookupError(errno);

    const Descriptor file(open(resolved.get(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        const int errorNumber = errno;
        // A link put in place of the resolved path since realpath.
        if (errorNumber == ELOOP)
            return workspaceError(WorkspaceErrorCode::Unreadable, "The path changed while it was read");
        if (errorNumber == ENXIO || errorNumber == EISDIR)
            return notRegular();
        return pathLookupError(errorNumber);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0)
        return pathLookupError(errno);
    if (!S_ISREG(status.st_mode))
        return notRegular();

    RegularFileHead head;
    head.size = static_cast<std::int64_t>(status.st_size);
    const std::int64_t wanted = std::clamp<std::int64_t>(std::min(head.size, maxBytes), 0, INT_MAX - 1);
    head.bytes.resize(static_cast<qsizetype>(wanted));
    qsizetype filled = 0;
    while (filled < head.bytes.size()) {
        const ssize_t count = read(file.get(), head.bytes.data() + filled, static_cast<size_t>(head.bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return workspaceError(WorkspaceErrorCode::Unreadable, "System error " + std::to_string(errno));
        if (count == 0)
            break;
        filled += count;
    }
    // A file that shrank while it was read: what is there is all there is.
    if (filled < head.bytes.size()) {
        head.bytes.truncate(filled);
        head.size = filled;
    }
    return head;
}

} // namespace Platform
