#include <Platform/WorkspaceImpl.h>

#include "DirectoryWalk.h"
#include "FileIcon.h"
#include "NativePath.h"
#include "ApplicationIcon.h"
#include "ForeignToplevelTracker.h"
#include "KWinActiveWindowTracker.h"
#include "WaylandAppDescription.h"
#include "X11FrontApplicationMonitor.h"

#include <Platform/MainThread.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Publishers.h>
#include <Platform/TerminalEmulators.h>
#include <Platform/WaylandConnection.h>
#include <Platform/WorkspaceError.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>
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
    : WorkspaceImpl(std::move(resolver), nullptr)
{
}

WorkspaceImpl::WorkspaceImpl(std::shared_ptr<ApplicationResolver> resolver, std::shared_ptr<WaylandConnection> wayland)
    : m_resolver(std::move(resolver))
    , m_wayland(std::move(wayland))
{
}

WorkspaceImpl::~WorkspaceImpl()
{
    // The X11 tracker is shared and may outlive this workspace.
    if (m_monitor && m_x11Listener)
        m_monitor->tracker()->removeChangeListener(*m_x11Listener);
}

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

void WorkspaceImpl::openMonitors() const
{
    if (m_hasTriedDisplay)
        return;
    m_hasTriedDisplay = true;
    m_monitor = X11FrontApplicationMonitor::open(m_resolver);
    if (m_wayland)
        m_toplevels = ForeignToplevelTracker::open(m_wayland);
    if (m_wayland && !m_toplevels)
        openKWinTracker();
    if (m_monitor) {
        m_x11Listener = m_monitor->tracker()->addChangeListener([this] {
            const std::uint32_t foreign = m_monitor->tracker()->lastForeignWindow();
            if (foreign != m_lastX11ForeignWindow) {
                m_lastX11ForeignWindow = foreign;
                m_lastX11ForeignActivation = std::chrono::steady_clock::now();
            }
        });
    }
}

std::optional<RunningApplication> WorkspaceImpl::describeAppId(const QString& appId) const
{
    if (appId == m_describedAppId && m_describedApp)
        return m_describedApp;
    const std::optional<RunningApplication> application = describeWaylandAppId(*m_resolver, appId);
    if (!application)
        return std::nullopt;
    m_describedAppId = appId;
    m_describedApp = application;
    return application;
}

void WorkspaceImpl::openKWinTracker() const
{
    // KWin lists no foreign toplevels: a script inside it reports instead,
    // over a connection of our own, and from a private folder that only
    // KWin (the same user) reads.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
    auto folder = std::make_unique<QTemporaryDir>(QDir(runtime).filePath(QStringLiteral("tolvan-kwin-XXXXXX")));
    if (!folder->isValid())
        return;
    const QDBusConnection bus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tolvan-kwin-windows"));
    m_kwin = KWinActiveWindowTracker::open(bus, folder->path());
    if (m_kwin)
        m_kwinScriptFolder = std::move(folder);
    else
        QDBusConnection::disconnectFromBus(bus.name());
}

std::optional<QString> WorkspaceImpl::waylandActiveAppId() const
{
    if (m_toplevels)
        return m_toplevels->activeAppId();
    if (m_kwin)
        return m_kwin->activeAppId();
    return std::nullopt;
}

std::optional<RunningApplication> WorkspaceImpl::waylandFrontApplication() const
{
    const std::optional<QString> appId = waylandActiveAppId();
    return appId ? describeAppId(*appId) : std::nullopt;
}

std::optional<RunningApplication> WorkspaceImpl::frontApplication() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    openMonitors();
    // While an XWayland window is active X11 names it; while a Wayland
    // window is, _NET_ACTIVE_WINDOW names none.
    if (std::optional<RunningApplication> x11 = m_monitor ? m_monitor->frontApplication() : std::nullopt)
        return x11;
    return waylandFrontApplication();
}

Publisher<std::optional<RunningApplication>> WorkspaceImpl::frontApplicationPublisher() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto current = frontApplication();
    if (m_monitor) {
        m_monitor->setActiveWindowChangeHandler([this] { m_frontApplicationChanges.send(frontApplication()); });
    }
    if (m_toplevels && !m_isFollowingToplevels) {
        m_isFollowingToplevels = true;
        m_toplevels->addChangeListener([this] { m_frontApplicationChanges.send(frontApplication()); });
    }
    if (m_kwin && !m_isFollowingToplevels) {
        m_isFollowingToplevels = true;
        m_kwin->addChangeListener([this] { m_frontApplicationChanges.send(frontApplication()); });
    }
    return merge(Just(current), m_frontApplicationChanges.publisher()).removeDuplicates();
}

std::optional<RunningApplication> WorkspaceImpl::menuBarOwningApplication() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    openMonitors();
    std::optional<RunningApplication> x11 = m_monitor ? m_monitor->menuBarOwningApplication() : std::nullopt;
    const std::optional<QString> lastForeign = m_toplevels ? m_toplevels->lastForeignAppId()
        : m_kwin                                           ? m_kwin->lastForeignAppId()
                                                           : std::nullopt;
    if (!lastForeign)
        return x11;
    const auto lastForeignActivation
        = m_toplevels ? m_toplevels->lastForeignActivation() : m_kwin->lastForeignActivation();
    // The window the user left last: a Wayland one when it was activated
    // after the last foreign X11 window (which the compositor lists too, a
    // moment apart: X11 then says more).
    constexpr auto kSameActivation = std::chrono::milliseconds(500);
    if (x11 && m_lastX11ForeignActivation + kSameActivation >= lastForeignActivation)
        return x11;
    return describeAppId(*lastForeign);
}

std::optional<RunningApplication> WorkspaceImpl::applicationOfWindow(std::uint32_t window) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    openMonitors();
    return m_monitor ? m_monitor->application(window) : std::nullopt;
}

} // namespace Platform
