#include "StoreFileCheck.h"

#include <Platform/ObjectStoreError.h>
#include <Platform/SqliteFileCheck.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Platform::detail {

namespace {

Error ioError(const std::filesystem::path& file, const std::string& what)
{
    return objectStoreError(ObjectStoreErrorCode::Io, "cannot open the store " + file.string() + ": " + what);
}

} // namespace

Result<StoreFileState> inspectStoreFile(const std::filesystem::path& file)
{
    struct stat info { };
    if (::lstat(file.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return StoreFileState::Missing;
        return ioError(file, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode))
        return ioError(file, "a folder is where the store file should be");
    if (S_ISLNK(info.st_mode))
        return ioError(file, "the store file is a symbolic link");
    if (!S_ISREG(info.st_mode))
        return ioError(file, "the store file is not a regular file");
    if (info.st_size == 0)
        return StoreFileState::Empty;
    auto damaged = isDamagedSqliteFile(file);
    if (!damaged)
        return ioError(file, damaged.error().message);
    return *damaged ? StoreFileState::Damaged : StoreFileState::Readable;
}

Result<std::filesystem::path> moveStoreSetAside(const std::filesystem::path& file)
{
    auto moved = moveSqliteFileSetAside(file,
        { "-wal", "-shm", "-journal", "-external", "-search", "-search-wal", "-search-shm", "-search-journal" });
    if (!moved)
        return objectStoreError(ObjectStoreErrorCode::Io, "the damaged store stays in place: " + moved.error().message);
    return moved;
}

} // namespace Platform::detail
