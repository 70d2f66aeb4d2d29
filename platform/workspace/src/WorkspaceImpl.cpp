#include <Platform/WorkspaceImpl.h>

#include "DirectoryWalk.h"
#include "FileIcon.h"
#include "NativePath.h"
#include "X11FrontApplicationMonitor.h"

#include <Platform/MainThread.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Publishers.h>
#include <Platform/WorkspaceError.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeDatabase>

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace Platform {

namespace {

Error nothingThere() { return workspaceError(WorkspaceErrorCode::NotFound, "Nothing exists at the path"); }

bool canUseIconTheme()
{
    return isMainThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

bool isValidIconSize(QSize pixelSize)
{
    return pixelSize.width() >= 1 && pixelSize.height() >= 1 && pixelSize.width() <= Workspace::kMaxIconSide
        && pixelSize.height() <= Workspace::kMaxIconSide;
}

Error invalidIconSize()
{
    return workspaceError(WorkspaceErrorCode::InvalidSize,
        "Icon sides must be 1 to " + std::to_string(Workspace::kMaxIconSide) + " pixels");
}

QImage iconFor(const QMimeType& mimeType, QSize pixelSize)
{
    if (canUseIconTheme()) {
        QImage icon = themeIcon(mimeType, pixelSize);
        if (!icon.isNull())
            return icon;
    }
    const bool isFolder = mimeType.isValid() && mimeType.inherits(QStringLiteral("inode/directory"));
    return builtInIcon(isFolder ? BuiltInIcon::Folder : BuiltInIcon::Document, pixelSize);
}

} // namespace

WorkspaceImpl::WorkspaceImpl()
    : WorkspaceImpl(std::make_shared<ApplicationResolver>())
{
}

WorkspaceImpl::WorkspaceImpl(std::shared_ptr<ApplicationResolver> resolver)
    : m_resolver(std::move(resolver))
{
}

WorkspaceImpl::~WorkspaceImpl() = default;

Result<FileKind> WorkspaceImpl::fileKind(const QString& path) const
{
    const std::optional<QByteArray> native = nativePath(path);
    if (!native)
        return FileKind::Missing;
    struct stat status {};
    if (stat(native->constData(), &status) != 0) {
        Error error = pathLookupError(errno);
        if (hasCode(error, WorkspaceErrorCode::NotFound))
            return FileKind::Missing;
        return error;
    }
    return S_ISDIR(status.st_mode) ? FileKind::Directory : FileKind::File;
}

Result<std::int64_t> WorkspaceImpl::fileSize(const QString& path) const
{
    const std::optional<QByteArray> native = nativePath(path);
    if (!native)
        return nothingThere();
    struct stat status {};
    if (stat(native->constData(), &status) != 0)
        return pathLookupError(errno);
    if (S_ISDIR(status.st_mode))
        return workspaceError(WorkspaceErrorCode::IsADirectory, "A folder has no file size");
    return static_cast<std::int64_t>(status.st_size);
}

Result<DirectorySize> WorkspaceImpl::directorySize(const QString& path, const DirectoryWalkLimits& limits) const
{
    const std::optional<QByteArray> native = nativePath(path);
    if (!native)
        return nothingThere();
    return walkDirectory(*native, limits);
}

Result<QImage> WorkspaceImpl::fileIcon(const QString& path, QSize pixelSize) const
{
    if (!isValidIconSize(pixelSize))
        return invalidIconSize();

    // QMimeDatabase is thread-safe; it follows links and names folders,
    // devices and pipes from their status without opening them. A path
    // with a NUL is looked up by its name only, never on disk.
    const QMimeDatabase database;
    const QMimeType mimeType = nativePath(path) ? database.mimeTypeForFile(path)
                                                : database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return iconFor(mimeType, pixelSize);
}

Result<QImage> WorkspaceImpl::mimeTypeIcon(const QString& mimeTypeName, QSize pixelSize) const
{
    if (!isValidIconSize(pixelSize))
        return invalidIconSize();
    // An unknown name gives an invalid type: the generic document then.
    return iconFor(QMimeDatabase().mimeTypeForName(mimeTypeName), pixelSize);
}

std::optional<RunningApplication> WorkspaceImpl::frontApplication() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_hasTriedDisplay) {
        m_hasTriedDisplay = true;
        m_monitor = X11FrontApplicationMonitor::open(m_resolver);
    }
    return m_monitor ? m_monitor->frontApplication() : std::nullopt;
}

Publisher<std::optional<RunningApplication>> WorkspaceImpl::frontApplicationPublisher() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto current = frontApplication();
    if (m_monitor) {
        m_monitor->setActiveWindowChangeHandler([this] { m_frontApplicationChanges.send(frontApplication()); });
    }
    return merge(Just(current), m_frontApplicationChanges.publisher()).removeDuplicates();
}

std::optional<RunningApplication> WorkspaceImpl::menuBarOwningApplication() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Asking once opens the monitor on first use.
    static_cast<void>(frontApplication());
    return m_monitor ? m_monitor->menuBarOwningApplication() : std::nullopt;
}

std::optional<RunningApplication> WorkspaceImpl::applicationOfWindow(std::uint32_t window) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Asking once opens the monitor on first use.
    static_cast<void>(frontApplication());
    return m_monitor ? m_monitor->application(window) : std::nullopt;
}

} // namespace Platform
