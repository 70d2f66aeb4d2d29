#include "SearchIndexFile.h"

#include <Platform/SearchIndex.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::detail {

namespace {

Error ioError(const std::string& what, int error)
{
    return searchIndexError(SearchIndexErrorCode::Io, what + ": " + std::strerror(error));
}

} // namespace

Status makePrivateIndexFile(const std::filesystem::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateIndexFileMode);
    if (descriptor < 0)
        return ioError("cannot create the search index file", errno);
    struct stat status {};
    int result = ::fstat(descriptor, &status);
    int error = errno;
    if (result == 0 && !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return searchIndexError(SearchIndexErrorCode::Io, "the search index path is not a regular file");
    }
    if (result == 0) {
        result = ::fchmod(descriptor, kPrivateIndexFileMode);
        error = errno;
    }
    ::close(descriptor);
    if (result != 0)
        return ioError("cannot set the search index file's mode", error);
    return {};
}

Status restrictIndexCompanions(const std::filesystem::path& file)
{
    for (const char* suffix : { "-wal", "-shm" }) {
        const std::string companion = file.string() + suffix;
        if (::chmod(companion.c_str(), kPrivateIndexFileMode) != 0 && errno != ENOENT)
            return ioError("cannot set a search index file's mode", errno);
    }
    return {};
}

Status removeIndexFiles(const std::filesystem::path& file)
{
    for (const char* suffix : { "", "-wal", "-shm" }) {
        const std::string path = file.string() + suffix;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return ioError("cannot remove a damaged search index file", errno);
    }
    return {};
}

} // namespace Platform::detail
