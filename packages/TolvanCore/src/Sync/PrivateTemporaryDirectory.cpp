/*
 * Provides a temporary folder for the current user and writes new files into it. A process-wide
 * holder makes the folder on first need, returns the same path afterwards and removes the folder
 * with its contents when it is destroyed. Writing by name alone asks the holder for the folder,
 * and starts once more with a new folder if the old one has vanished; writing to a given folder
 * bypasses the holder. Files are only ever created, never overwritten, and a file whose writing
 * fails is unlinked.
 */
#include <TolvanCore/PrivateTemporaryDirectory.h>

#include <Platform/BuildInfo.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace TolvanCore::detail {

namespace {

Platform::Error ioError(const std::string& what, int error)
{
    return Platform::posixError(error, what + ": " + std::strerror(error));
}

// Only a folder that is ours and closed to others may hold our folder;
// $XDG_RUNTIME_DIR is meant to be exactly that, but it comes from the
// environment.
bool isUsableRuntimeDirectory(const QByteArray& path)
{
    if (path.isEmpty() || !path.startsWith('/'))
        return false;
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return false;
    // No permission bit may be set for group or others: 0700 & 077 is 0 and passes, 0750 & 077 is
    // 050 and does not.
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The mutex guards m_path, so threads that ask at the same time get one folder between them.
class Holder {
public:
    ~Holder()
    {
        std::lock_guard lock(m_mutex);
        if (m_path)
            QDir(*m_path).removeRecursively();
    }

    Platform::Result<QString> path()
    {
        std::lock_guard lock(m_mutex);
        if (m_path)
            return *m_path;
        const QByteArray name(Platform::kBundleIdentifier.data(), static_cast<qsizetype>(Platform::kBundleIdentifier.size()));
        // mkdtemp replaces the six X in place, so from then on the pattern holds the real folder
        // name.
        QByteArray pattern = PrivateTemporaryDirectory::baseDirectory(qgetenv("XDG_RUNTIME_DIR")) + '/' + name + ".assets-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return ioError("private folder could not be made", errno);
        // mkdtemp asks for 0700 but the umask may take more away.
        if (::chmod(pattern.constData(), PrivateTemporaryDirectory::kFolderMode) != 0) {
            // Kept before rmdir, which may overwrite errno.
            const int error = errno;
            ::rmdir(pattern.constData());
            return ioError("private folder mode could not be set", error);
        }
        // Set only once the mode is right; after a failure it stays empty and the next call tries
        // again.
        m_path = QFile::decodeName(pattern);
        return *m_path;
    }

    // A cleaner of old temporary files may remove the folder under a
    // long-running process; the next call then makes a new one.
    void forget(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        // Another thread may already have dropped the old folder and made a new one; comparing the
        // paths keeps that new one.
        if (m_path == path)
            m_path.reset();
    }

private:
    std::mutex m_mutex;
    std::optional<QString> m_path;
};

Holder& holder()
{
    // Built on the first call, which C++ makes thread-safe, and destroyed at normal process exit,
    // when the folder is removed.
    static Holder instance;
    return instance;
}

// Gives the errno of a failed open through `openError`, so a vanished folder
// can be told from other failures.
Platform::Result<QString> writeFileIn(const QString& folder, const QString& name, const QByteArray& bytes, int& openError)
{
    const QString filePath = folder + QLatin1Char('/') + name;
    const QByteArray encoded = QFile::encodeName(filePath);
    // O_EXCL makes an existing name fail with EEXIST instead of being overwritten.
    const int descriptor = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
        PrivateTemporaryDirectory::kFileMode);
    if (descriptor < 0) {
        openError = errno;
        return ioError("file could not be made", openError);
    }

    auto fail = [&](const std::string& what) {
        // Read first, since close and unlink may change errno.
        const int error = errno;
        ::close(descriptor);
        ::unlink(encoded.constData());
        return ioError(what, error);
    };
    // The umask may have narrowed the mode given to open; fchmod sets it exactly.
    if (::fchmod(descriptor, PrivateTemporaryDirectory::kFileMode) != 0)
        return fail("file mode could not be set");
    qsizetype written = 0;
    // One write may take only part: if 4 of 10 bytes go out, the next round sends the other 6 from
    // offset 4. Empty content skips the loop and leaves an empty file.
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.constData() + written, static_cast<std::size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail("file could not be written");
        written += count;
    }
    // A close can report a late write error. It does not go through fail, which would close the
    // descriptor a second time.
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(encoded.constData());
        return ioError("file could not be closed", error);
    }
    return filePath;
}

bool isPlainName(const QString& name)
{
    // A slash or a dot name would lead away from a file directly inside the folder.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..") && name != QLatin1String(".");
}

} // namespace

QByteArray PrivateTemporaryDirectory::baseDirectory(const QByteArray& runtimeDirectory)
{
    if (isUsableRuntimeDirectory(runtimeDirectory))
        return runtimeDirectory;
    return QFile::encodeName(QDir::tempPath());
}

Platform::Result<QString> PrivateTemporaryDirectory::path() { return holder().path(); }

Platform::Result<QString> PrivateTemporaryDirectory::writeNewFile(const QString& name, const QByteArray& bytes)
{
    if (!isPlainName(name))
        return Platform::posixError(EINVAL, "file name is not a plain name");

    // Only ENOENT from open on the first pass leads to a second. An error after the open leaves
    // openError at 0 and is returned at once, as is EEXIST.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto folder = path();
        TOLVAN_TRY(folder);
        int openError = 0;
        auto written = writeFileIn(*folder, name, bytes, openError);
        if (written || openError != ENOENT || attempt > 0)
            return written;
        holder().forget(*folder);
    }
    return Platform::posixError(EIO, "file could not be made");
}

Platform::Result<QString> PrivateTemporaryDirectory::writeNewFile(
    const QString& folder, const QString& name, const QByteArray& bytes)
{
    if (!isPlainName(name))
        return Platform::posixError(EINVAL, "file name is not a plain name");
    // The folder is the caller's choice, so a missing one is reported rather than replaced.
    int openError = 0;
    return writeFileIn(folder, name, bytes, openError);
}

} // namespace TolvanCore::detail
