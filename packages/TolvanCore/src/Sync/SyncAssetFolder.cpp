/*
 * Gives each sync run a private temporary folder whose `flock` shows whether its maker is still
 * alive. `make` creates and locks the folder, the object keeps the locked descriptor for its whole
 * life, and the destructor removes the folder before letting the lock go. `removeAbandoned` relies
 * on that order: it deletes only folders whose lock it can take itself. A `Scope` makes one folder
 * the current one for its thread, which code further down the call chain reads through `current`.
 */
#include <TolvanCore/Sync/SyncAssetFolder.h>

#include <TolvanCore/PrivateTemporaryDirectory.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/BuildInfo.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TolvanCore::Sync {

namespace {

thread_local SyncAssetFolder* t_current = nullptr;

constexpr int kAttempts = 3;

Platform::Error ioError(const std::string& what, int error)
{
    return Platform::posixError(error, what + ": " + std::strerror(error));
}

// `O_NOFOLLOW` and `O_DIRECTORY` make anything but a real folder fail here. `O_CLOEXEC` matters
// for the lock: a started program that inherited the descriptor would keep the folder locked after
// we close it.
int openFolder(const QByteArray& path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the lock was taken on a folder that still exists: a sweep of
// another process may remove a folder between its mkdtemp and its lock.
bool lockIfStillThere(int descriptor)
{
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        return false;
    struct stat status {};
    // A removed folder can still be locked through an open descriptor, but its link count is then
    // 0.
    return ::fstat(descriptor, &status) == 0 && status.st_nlink > 0;
}

} // namespace

Platform::Result<std::unique_ptr<SyncAssetFolder>> SyncAssetFolder::make()
{
    const QByteArray pattern = QFile::encodeName(baseDirectory() + QLatin1Char('/') + namePrefix()) + "XXXXXX";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // `mkdtemp` overwrites the X's in place, so each attempt needs a fresh copy of the
        // pattern.
        QByteArray path = pattern;
        if (!::mkdtemp(path.data()))
            return ioError("sync asset folder could not be made", errno);
        // mkdtemp asks for 0700 but the umask may take more away.
        if (::chmod(path.constData(), 0700) != 0) {
            // Saved first, because `rmdir` may overwrite `errno`.
            const int error = errno;
            ::rmdir(path.constData());
            return ioError("sync asset folder mode could not be set", error);
        }
        const int descriptor = openFolder(path);
        if (descriptor < 0) {
            const int error = errno;
            ::rmdir(path.constData());
            return ioError("sync asset folder could not be opened", error);
        }
        // On failure a sweep holds the folder or has removed it, so it is given up and the next
        // attempt takes a new name.
        if (lockIfStillThere(descriptor))
            return std::unique_ptr<SyncAssetFolder>(new SyncAssetFolder(QFile::decodeName(path), descriptor));
        ::close(descriptor);
    }
    return Platform::posixError(EAGAIN, "sync asset folder could not be locked");
}

SyncAssetFolder::SyncAssetFolder(QString path, int lock)
    : m_path(std::move(path))
    , m_lock(lock)
{
}

SyncAssetFolder::~SyncAssetFolder()
{
    if (!QDir(m_path).removeRecursively()) {
        TolvanLogging::InjectedLogger logger { "SyncAssetFolder" };
        logger->error("A sync asset folder could not be removed");
    }
    // Unlocked only once it is gone, so no sweep takes it for abandoned.
    ::close(m_lock);
}

Platform::Result<QString> SyncAssetFolder::writeNewFile(const QString& name, const QByteArray& bytes)
{
    return detail::PrivateTemporaryDirectory::writeNewFile(m_path, name, bytes);
}

void SyncAssetFolder::clear()
{
    // The folder itself and its lock stay, so the next request can use it again.
    QDir folder(m_path);
    int failed = 0;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // `isDir` follows links, so a link to a folder must be removed as a file: recursing would
        // empty its target.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                   : QFile::remove(entry.filePath());
        if (!removed)
            ++failed;
    }
    if (failed > 0) {
        TolvanLogging::InjectedLogger logger { "SyncAssetFolder" };
        logger->error(std::to_string(failed) + " sync asset files could not be removed");
    }
}

QString SyncAssetFolder::baseDirectory()
{
    return QFile::decodeName(detail::PrivateTemporaryDirectory::baseDirectory(qgetenv("XDG_RUNTIME_DIR")));
}

QString SyncAssetFolder::namePrefix()
{
    return QString::fromUtf8(Platform::kBundleIdentifier.data(), qsizetype(Platform::kBundleIdentifier.size()))
        + QStringLiteral(".sync-");
}

int SyncAssetFolder::removeAbandoned()
{
    const QDir base(baseDirectory());
    int removed = 0;
    for (const QString& name : base.entryList({ namePrefix() + QLatin1Char('*') }, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = base.filePath(name);
        const int descriptor = openFolder(QFile::encodeName(path));
        if (descriptor < 0)
            continue;
        // Only our own: the temp dir, the fallback base, is shared by all.
        struct stat status {};
        // The lock fails while a live run holds the folder, even one of this process, since
        // `flock` belongs to the open descriptor and not to the process.
        if (::fstat(descriptor, &status) == 0 && status.st_uid == ::geteuid()
            && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && QDir(path).removeRecursively())
            ++removed;
        ::close(descriptor);
    }
    if (removed > 0) {
        TolvanLogging::InjectedLogger logger { "SyncAssetFolder" };
        logger->info("Removed " + std::to_string(removed) + " sync asset folders of runs that did not end");
    }
    return removed;
}

// Scopes nest: each restores the folder it found, so they must end in reverse order on the thread
// that made them.
SyncAssetFolder::Scope::Scope(SyncAssetFolder* folder)
    : m_previous(std::exchange(t_current, folder))
{
}

SyncAssetFolder::Scope::~Scope() { t_current = m_previous; }

SyncAssetFolder* SyncAssetFolder::current() { return t_current; }

} // namespace TolvanCore::Sync
