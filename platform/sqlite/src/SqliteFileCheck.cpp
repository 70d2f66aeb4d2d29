/*
 * Decides whether a database file is damaged, and moves a damaged one out of the way. The check
 * goes from cheap to costly: the header bytes, the page count they state against the file's size,
 * then a real open and schema read by SQLite. True means damage, while an error means the question
 * could not be answered. Moving aside is a separate call, which puts the file and its companions
 * into a new folder beside it.
 */
#include <Platform/SqliteFileCheck.h>

#include <Platform/SqliteConnection.h>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr std::size_t kHeaderSize = 100;
// Compared with its terminating NUL, so 16 bytes must match.
constexpr char kMagic[] = "SQLite format 3";
constexpr int kPrivateFolderMode = 0700;

// isSqliteDamage does not count SQLITE_IOERR as damage, so a failure reported this way stays
// distinct from a damaged file.
Error ioError(const std::string& what) { return sqliteError(SQLITE_IOERR, what); }

std::uint32_t bigEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int index = 0; index < count; ++index)
        value = (value << 8) | bytes[index];
    return value;
}

// A missing file counts as empty, and a link is not followed.
bool hasNonEmptyFile(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// The header's own page count, when the header vouches for it, against the
// file's size. A -wal with content may legitimately hold pages the main file
// has not received yet, so the check is skipped then.
bool headerFitsTheFile(const unsigned char* header, off_t fileSize, const std::filesystem::path& file)
{
    if (hasNonEmptyFile(file.string() + "-wal"))
        return true;
    std::uint32_t pageSize = bigEndian(header + 16, 2);
    // The field has two bytes, too few for 65536, so the format stores 1 for it.
    if (pageSize == 1)
        pageSize = 65536;
    const std::uint32_t pages = bigEndian(header + 28, 4);
    // The count holds only if the change counter at offset 24 equals the copy at 92; a writer that
    // did not maintain the count leaves them different.
    const bool countIsValid = pages != 0 && std::memcmp(header + 24, header + 92, 4) == 0;
    if (!countIsValid || pageSize < 512)
        return true;
    // With 4096-byte pages and a count of 10, a file under 40960 bytes has lost its end; a longer
    // one passes.
    return static_cast<off_t>(pageSize) * pages <= fileSize;
}

// Opens the file with SQLite and reads its schema table: what SQLite calls
// not a database or corrupt is damage, anything else an I/O failure.
Result<bool> probe(const std::filesystem::path& file)
{
    SqliteOptions options;
    options.access = SqliteOptions::Access::ReadWrite;
    options.journal = SqliteOptions::Journal::Unchanged;
    // No waiting: a lock held by another connection comes back at once, as an I/O error and not as
    // damage.
    options.busyTimeout = std::chrono::milliseconds(0);
    auto connection = SqliteConnection::open(file.string(), options);
    Status status = connection ? (*connection)->execute("SELECT count(*) FROM sqlite_master; PRAGMA user_version")
                               : Status(connection.error());
    const Status closed = connection ? (*connection)->close() : Status();
    if (!status && status.error().domain() == ErrorDomain::Sqlite && isSqliteDamage(status.error().code()))
        return true;
    if (!status)
        return ioError(status.error().message);
    if (!closed)
        return ioError(closed.error().message);
    return false;
}

std::string utcStamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts { };
    ::gmtime_r(&now, &parts);
    std::array<char, 32> text { };
    std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &parts);
    return text.data();
}

// A rename changes the folder's entries, so the folder itself is synced, as far as it can be
// opened.
void syncFolder(const std::filesystem::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace

Result<bool> isDamagedSqliteFile(const std::filesystem::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return ioError(std::strerror(errno));
    struct stat info { };
    if (::fstat(descriptor, &info) != 0) {
        // close may overwrite errno, so it is saved first.
        const int error = errno;
        ::close(descriptor);
        return ioError(std::strerror(error));
    }
    std::array<unsigned char, kHeaderSize> header { };
    std::size_t filled = 0;
    while (filled < header.size()) {
        const ssize_t count = ::read(descriptor, header.data() + filled, header.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(descriptor);
            return ioError(std::strerror(error));
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    // A file shorter than the header, an empty one included, counts as damaged.
    if (filled < header.size() || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0)
        return true;
    if (!headerFitsTheFile(header.data(), info.st_size, file))
        return true;
    return probe(file);
}

Result<std::filesystem::path> moveSqliteFileSetAside(const std::filesystem::path& file,
    const std::vector<std::string>& suffixes)
{
    const std::filesystem::path folder = file.parent_path();
    const std::string base = file.filename().string() + "-damaged-" + utcStamp();
    std::filesystem::path target = folder / base;
    // mkdir fails on a name that exists, so success means a new folder. On a clash the names go on
    // with -2, -3 and so up to -100, then the call gives up.
    for (int attempt = 2; ::mkdir(target.c_str(), kPrivateFolderMode) != 0; ++attempt) {
        if (errno != EEXIST || attempt > 100)
            return ioError("cannot make a folder for the damaged file beside " + file.string() + ": " + std::strerror(errno));
        target = folder / (base + "-" + std::to_string(attempt));
    }
    const std::string name = file.filename().string();
    // The empty suffix stands for the main file, which is moved first; members that do not exist
    // are skipped.
    std::vector<std::string> members { "" };
    members.insert(members.end(), suffixes.begin(), suffixes.end());
    for (const std::string& suffix : members) {
        const std::filesystem::path member = folder / (name + suffix);
        struct stat info { };
        if (::lstat(member.c_str(), &info) != 0)
            continue;
        const std::filesystem::path destination = target / (name + suffix);
        if (::rename(member.c_str(), destination.c_str()) != 0)
            return ioError("cannot move the damaged file " + member.string() + " aside: " + std::strerror(errno));
    }
    syncFolder(target);
    syncFolder(folder);
    return target;
}

} // namespace Platform
