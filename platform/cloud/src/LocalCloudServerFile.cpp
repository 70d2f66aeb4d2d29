#include "LocalCloudServerFile.h"

#include "LocalCloudSchema.h"

#include <Platform/CloudError.h>
#include <Platform/LocalCloudServer.h>
#include <Platform/NotificationCenter.h>
#include <Platform/SqliteFileCheck.h>
#include <Platform/SystemLog.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Held while a process looks at the file and moves or makes it, so that two
// processes that find it damaged together move it once, and neither moves
// the fresh file the other has just made. Without the lock (a folder that
// cannot be opened) the open goes on, as it did before the lock existed.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : m_descriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_descriptor >= 0)
            while (::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~FolderLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_descriptor;
};

bool isNonEmptyRegularFile(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

Status moveAside(const QString& path)
{
    auto moved = moveSqliteFileSetAside(QFile::encodeName(path).toStdString(), { "-wal", "-shm", "-journal" });
    if (!moved)
        return cloudLayerError(CloudErrorCode::InternalError, "the damaged server file stays in place: " + moved.error().message);
    // The folder's own name only: the path may name the user's folders.
    SystemLogger("app.tolvan.Tolvan", "LocalCloud")
        .write(LogType::Error, "The sync server file was damaged; its files were moved into " + moved->filename().string()
                + " and a new one was started");
    NotificationCenter::defaultCenter().post(kLocalCloudServerDidMoveDamagedFile, nullptr,
        { { std::string(kLocalCloudServerMovedFolderKey), QString::fromStdString(moved->string()) } });
    return {};
}

Result<std::unique_ptr<SqliteConnection>> openConnection(const QString& path, std::chrono::milliseconds busyTimeout)
{
    // Made 0600 before SQLite opens it; SQLite gives its log files the same mode.
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return cloudLayerError(CloudErrorCode::InternalError, "cannot open the server file");
    ::close(descriptor);
    SqliteOptions options;
    // The schema check comes first: a file that is not ours, or is newer,
    // is never rewritten, not even by a switch of its journal.
    options.journal = SqliteOptions::Journal::Unchanged;
    options.busyTimeout = busyTimeout;
    options.logFiles = SqliteOptions::LogFiles::Kept;
    auto connection = SqliteConnection::open(native.toStdString(), options);
    TOLVAN_TRY(connection);
    TOLVAN_TRY(prepareLocalCloudSchema(**connection, false));
    // The log stays at close (see above): emptied then, and kept small.
    TOLVAN_TRY((*connection)->execute("PRAGMA journal_size_limit = 4194304"));
    return connection;
}

} // namespace

std::optional<ServerFileIdentity> serverFileIdentity(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return ServerFileIdentity { info.st_dev, info.st_ino };
}

bool isDamagedServerFileError(const Error& error)
{
    return error.domain() == ErrorDomain::Sqlite && isSqliteDamage(error.code());
}

Result<OpenedServerFile> openServerFile(const QString& path, std::optional<ServerFileIdentity> damaged,
    std::chrono::milliseconds busyTimeout)
{
    FolderLock lock(QFileInfo(path).absolutePath());
    const std::optional<ServerFileIdentity> current = serverFileIdentity(path);
    if (damaged && current && *current == *damaged) {
        TOLVAN_TRY(moveAside(path));
    } else if (!damaged && isNonEmptyRegularFile(path)) {
        // A file that cannot be read is left for the open to report.
        auto isDamaged = isDamagedSqliteFile(QFile::encodeName(path).toStdString());
        if (isDamaged && *isDamaged)
            TOLVAN_TRY(moveAside(path));
    }
    auto connection = openConnection(path, busyTimeout);
    // Pages the header check cannot see: damage the schema's tables show.
    if (!connection && isDamagedServerFileError(connection.error())) {
        TOLVAN_TRY(moveAside(path));
        connection = openConnection(path, busyTimeout);
    }
    TOLVAN_TRY(connection);
    const std::optional<ServerFileIdentity> opened = serverFileIdentity(path);
    if (!opened)
        return cloudLayerError(CloudErrorCode::InternalError, "the server file went away as it was opened");
    return OpenedServerFile { std::move(*connection), *opened };
}

} // namespace Platform
