/*
 * Keeps the files, icon colours and applications that a test declares in hash tables, and answers
 * each question by a lookup. Setters and table queries hold one mutex and hand out copies, so no
 * answer points into a table once the lock is gone. File questions share the private entry()
 * lookup and check in one order: absent, unreadable, wrong kind. The front application is held
 * twice, as a value for direct queries and in a subject for subscribers, and setFrontApplication
 * updates both.
 */
#include "FakeWorkspace.h"

#include <Platform/WorkspaceError.h>

namespace Platform {

namespace {

// For fileSize and directorySize, where absence is an error; fileKind gives the value
// FileKind::Missing instead.
Error notFound() { return workspaceError(WorkspaceErrorCode::NotFound, "Nothing exists at the path"); }
Error unreadable() { return workspaceError(WorkspaceErrorCode::Unreadable, "Permission denied"); }

} // namespace

// Declaring a path again replaces its whole entry, even one of another kind, because QHash::insert
// overwrites.
void FakeWorkspace::addFile(const QString& path, std::int64_t size)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert(path, Entry { FileKind::File, false, size, {} });
}

void FakeWorkspace::addDirectory(const QString& path, DirectorySize size)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert(path, Entry { FileKind::Directory, false, 0, size });
}

// The kind File matters only to fileIcon, which ignores isUnreadable and so paints kFileIconColor.
void FakeWorkspace::addUnreadable(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert(path, Entry { FileKind::File, true, 0, {} });
}

// A colour from setIconColor stays, so fileIcon still paints it for the removed path.
void FakeWorkspace::remove(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove(path);
}

void FakeWorkspace::setIconColor(const QString& path, QRgb color)
{
    std::lock_guard lock(m_mutex);
    m_iconColors.insert(path, color);
}

RunningApplication FakeWorkspace::application(const QString& bundleIdentifier, QRgb iconColor)
{
    RunningApplication running;
    running.bundleIdentifier = bundleIdentifier;
    // "org.example.Editor" gives "Editor"; an identifier without a dot gives itself.
    running.localizedName = bundleIdentifier.section('.', -1);
    running.icon = QImage(RunningApplication::kIconSide, RunningApplication::kIconSide, QImage::Format_ARGB32);
    running.icon.fill(iconColor);
    return running;
}

void FakeWorkspace::setFrontApplication(std::optional<RunningApplication> application)
{
    {
        std::lock_guard lock(m_mutex);
        // Copied, not moved, because the send after the lock still needs the argument.
        m_frontApplication = application;
    }
    // Outside the lock: a subscriber may ask again.
    m_frontApplications.send(std::move(application));
}

void FakeWorkspace::setMenuBarOwningApplication(std::optional<RunningApplication> application)
{
    std::lock_guard lock(m_mutex);
    m_menuBarOwningApplication = std::move(application);
}

void FakeWorkspace::setWindowApplication(std::uint32_t window, std::optional<RunningApplication> application)
{
    std::lock_guard lock(m_mutex);
    if (application)
        m_windowApplications.insert(window, std::move(*application));
    else
        m_windowApplications.remove(window);
}

std::optional<RunningApplication> FakeWorkspace::applicationOfWindow(std::uint32_t window) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_windowApplications.constFind(window);
    // The copy is made while the lock is held; the iterator must not outlive it.
    return found == m_windowApplications.constEnd() ? std::nullopt : std::optional<RunningApplication>(*found);
}

std::optional<RunningApplication> FakeWorkspace::frontApplication() const
{
    std::lock_guard lock(m_mutex);
    return m_frontApplication;
}

Publisher<std::optional<RunningApplication>> FakeWorkspace::frontApplicationPublisher() const
{
    return m_frontApplications.publisher();
}

std::optional<RunningApplication> FakeWorkspace::menuBarOwningApplication() const
{
    std::lock_guard lock(m_mutex);
    return m_menuBarOwningApplication;
}

int FakeWorkspace::directorySizeCallCount() const
{
    std::lock_guard lock(m_mutex);
    return m_directorySizeCallCount;
}

DirectoryWalkLimits FakeWorkspace::lastDirectoryWalkLimits() const
{
    std::lock_guard lock(m_mutex);
    return m_lastLimits;
}

// The caller must hold m_mutex: std::mutex is not recursive, so locking here would deadlock. The
// pointer is good only until the table changes, so use it before unlocking.
const FakeWorkspace::Entry* FakeWorkspace::entry(const QString& path) const
{
    const auto found = m_entries.constFind(path);
    return found == m_entries.cend() ? nullptr : &found.value();
}

Result<FileKind> FakeWorkspace::fileKind(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const Entry* found = entry(path);
    if (!found)
        return FileKind::Missing;
    if (found->isUnreadable)
        return unreadable();
    return found->kind;
}

Result<std::int64_t> FakeWorkspace::fileSize(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const Entry* found = entry(path);
    if (!found)
        return notFound();
    if (found->isUnreadable)
        return unreadable();
    // Without this check a folder would report the 0 that addDirectory stores as its size.
    if (found->kind == FileKind::Directory)
        return workspaceError(WorkspaceErrorCode::IsADirectory, "A folder has no file size");
    return found->size;
}

Result<DirectorySize> FakeWorkspace::directorySize(const QString& path, const DirectoryWalkLimits& limits) const
{
    std::lock_guard lock(m_mutex);
    // Counted before the checks, so a walk that fails is counted too.
    ++m_directorySizeCallCount;
    m_lastLimits = limits;
    const Entry* found = entry(path);
    if (!found)
        return notFound();
    if (found->isUnreadable)
        return unreadable();
    if (found->kind != FileKind::Directory)
        return workspaceError(WorkspaceErrorCode::NotADirectory, "Not a folder");
    return found->directorySize;
}

Result<QImage> FakeWorkspace::fileIcon(const QString& path, QSize pixelSize) const
{
    // Tested before the path is looked at, so a bad size fails for any path. A default QSize is -1
    // × -1 and fails here.
    if (pixelSize.width() < 1 || pixelSize.height() < 1 || pixelSize.width() > kMaxIconSide
        || pixelSize.height() > kMaxIconSide)
        return workspaceError(WorkspaceErrorCode::InvalidSize,
            "Icon sides must be 1 to " + std::to_string(kMaxIconSide) + " pixels");

    std::lock_guard lock(m_mutex);
    QRgb color = kMissingIconColor;
    // A set colour wins even for a path that was not declared.
    if (const auto custom = m_iconColors.constFind(path); custom != m_iconColors.cend())
        color = custom.value();
    else if (const Entry* found = entry(path))
        color = found->kind == FileKind::Directory ? kFolderIconColor : kFileIconColor;

    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    // Going through QColor converts to premultiplied storage: 0x80ff0000 is stored as 0x80800000.
    // A raw QRgb would be stored unchanged.
    image.fill(QColor::fromRgba(color));
    return image;
}

// Depends on its arguments alone, so it needs no lock and setIconColor has no effect on it.
Result<QImage> FakeWorkspace::mimeTypeIcon(const QString& mimeTypeName, QSize pixelSize) const
{
    if (pixelSize.width() < 1 || pixelSize.height() < 1 || pixelSize.width() > kMaxIconSide
        || pixelSize.height() > kMaxIconSide)
        return workspaceError(WorkspaceErrorCode::InvalidSize,
            "Icon sides must be 1 to " + std::to_string(kMaxIconSide) + " pixels");
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(mimeTypeName == QStringLiteral("inode/directory") ? kFolderIconColor : kFileIconColor));
    return image;
}

} // namespace Platform
