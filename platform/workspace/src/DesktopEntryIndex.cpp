#include "DesktopEntryIndex.h"

#include "NativePath.h"

#include <Platform/ApplicationResolver.h>

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace Platform {

namespace {

const QString kSuffix = QStringLiteral(".desktop");

// The whole file, or nothing when it is not a regular file, is too large or
// cannot be read. O_NONBLOCK keeps a pipe under a .desktop name from holding
// the caller; the type is checked on the open descriptor, so what is read is
// what was checked.
std::optional<QByteArray> readSmallRegularFile(const QString& path)
{
    const std::optional<QByteArray> native = nativePath(path);
    if (!native)
        return std::nullopt;
    const int fd = ::open(native->constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && status.st_size <= ApplicationResolver::kMaxDesktopFileBytes) {
        // One byte more than allowed, so a file that grew since fstat is
        // caught rather than cut.
        QByteArray bytes(ApplicationResolver::kMaxDesktopFileBytes + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        bool failed = false;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        if (!failed && filled <= ApplicationResolver::kMaxDesktopFileBytes) {
            bytes.truncate(filled);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList directories, QLocale locale)
    : m_directories(std::move(directories))
    , m_locale(std::move(locale))
{
}

DesktopEntryIndex::FolderStamp DesktopEntryIndex::stamp(const QByteArray& path)
{
    FolderStamp result;
    result.path = path;
    struct stat status {};
    if (::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        result.exists = true;
        result.modifiedNanoseconds = std::int64_t { status.st_mtim.tv_sec } * 1'000'000'000 + status.st_mtim.tv_nsec;
        result.inode = status.st_ino;
    }
    return result;
}

void DesktopEntryIndex::refreshIfChanged()
{
    if (m_isBuilt) {
        bool changed = false;
        for (const FolderStamp& old : m_stamps) {
            if (stamp(old.path) != old) {
                changed = true;
                break;
            }
        }
        if (!changed)
            return;
    }
    rebuild();
}

void DesktopEntryIndex::rebuild()
{
    m_stamps.clear();
    m_entries.clear();
    m_idByWindowClass.clear();
    m_idByLowerId.clear();
    m_idByLowerLastPart.clear();
    int fileCount = 0;
    for (const QString& directory : m_directories)
        walk(directory, QString(), 0, fileCount);
    m_isBuilt = true;
}

void DesktopEntryIndex::walk(const QString& folder, const QString& idPrefix, int depth, int& fileCount)
{
    const std::optional<QByteArray> native = nativePath(folder);
    if (!native)
        return;
    // Stamped before it is listed: a change during the listing shows up as a
    // change at the next refresh.
    const FolderStamp folderStamp = stamp(*native);
    m_stamps.push_back(folderStamp);
    if (!folderStamp.exists)
        return;

    const QFileInfoList children = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& child : children) {
        if (fileCount >= kMaxFiles)
            return;
        if (child.isDir()) {
            // A link to a folder may lead back up: not followed.
            if (!child.isSymLink() && depth + 1 < kMaxDepth)
                walk(child.filePath(), idPrefix + child.fileName() + u'-', depth + 1, fileCount);
            continue;
        }
        const QString fileName = child.fileName();
        if (!fileName.endsWith(kSuffix) || fileName.size() == kSuffix.size())
            continue;
        ++fileCount;
        const QString id = idPrefix + fileName.chopped(kSuffix.size());
        // A name no window could give (a control character, say) would
        // hand that id on to everything the resolver answers.
        if (!isPlausibleApplicationId(id))
            continue;
        if (m_entries.contains(id))
            continue; // an earlier folder's file of this id wins
        const std::optional<QByteArray> bytes = readSmallRegularFile(child.filePath());
        if (!bytes)
            continue;
        std::optional<DesktopEntry> entry = parseDesktopEntry(*bytes, m_locale);
        if (!entry)
            continue;
        entry->id = id;
        if (!entry->startupWMClass.isEmpty() && !m_idByWindowClass.contains(entry->startupWMClass))
            m_idByWindowClass.insert(entry->startupWMClass, id);
        if (entry->type == u"Application" && !entry->hidden) {
            const QString lowerId = id.toLower();
            if (!m_idByLowerId.contains(lowerId))
                m_idByLowerId.insert(lowerId, id);
            const qsizetype dot = lowerId.lastIndexOf(u'.');
            if (dot > 0 && dot + 1 < lowerId.size() && !m_idByLowerLastPart.contains(lowerId.sliced(dot + 1)))
                m_idByLowerLastPart.insert(lowerId.sliced(dot + 1), id);
        }
        m_entries.insert(id, std::move(*entry));
    }
}

const DesktopEntry* DesktopEntryIndex::entry(const QString& id) const
{
    const auto found = m_entries.constFind(id);
    return found == m_entries.cend() ? nullptr : &found.value();
}

const DesktopEntry* DesktopEntryIndex::entryForWindowClass(const QString& windowClass) const
{
    const auto found = m_idByWindowClass.constFind(windowClass);
    return found == m_idByWindowClass.cend() ? nullptr : entry(found.value());
}

const DesktopEntry* DesktopEntryIndex::applicationWithIdIgnoringCase(const QString& text) const
{
    const auto found = m_idByLowerId.constFind(text.toLower());
    return found == m_idByLowerId.cend() ? nullptr : entry(found.value());
}

const DesktopEntry* DesktopEntryIndex::applicationWithLastIdPart(const QString& text) const
{
    const auto found = m_idByLowerLastPart.constFind(text.toLower());
    return found == m_idByLowerLastPart.cend() ? nullptr : entry(found.value());
}

} // namespace Platform
