#pragma once

#include <Platform/ApplicationResolver.h>
#include <Platform/PassthroughSubject.h>
#include <Platform/Workspace.h>

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace Platform {

class ForeignToplevelTracker;
class KWinActiveWindowTracker;
class WaylandConnection;
class X11FrontApplicationMonitor;

// The workspace of the Linux desktop: POSIX calls for the files, Qt's MIME
// database (shared-mime-info) and the icon theme for the icons, and the
// window manager's _NET_ACTIVE_WINDOW, on a private X connection, for the
// front application, named by the one ApplicationResolver.
//
// The file operations hold no state; one instance may serve every thread
// within the limits that Workspace states. The X connection is opened on the
// first question about applications and windows (none is opened by a
// program that never asks) and is then followed on the main event loop, so
// an instance that has answered one must be destroyed on the main thread.
// Without a reachable X server the front application is always nothing.
//
// In a Wayland session (given a connection) the compositor's list of toplevel
// windows tells which Wayland window is active, its app_id named by the same
// resolver; _NET_ACTIVE_WINDOW still answers while an XWayland window is
// active, since its X11 properties say more (the process, the icon). KWin
// offers no such list: on KDE Plasma a script loaded into KWin reports the
// active window instead, behind the same answers.
class WorkspaceImpl final : public Workspace {
public:
    // Desktop files from the standard folders of the environment.
    WorkspaceImpl();
    explicit WorkspaceImpl(std::shared_ptr<ApplicationResolver> resolver);
    // With the Wayland session's connection; null for none.
    WorkspaceImpl(std::shared_ptr<ApplicationResolver> resolver, std::shared_ptr<WaylandConnection> wayland);
    ~WorkspaceImpl() override;
    WorkspaceImpl(const WorkspaceImpl&) = delete;
    WorkspaceImpl& operator=(const WorkspaceImpl&) = delete;

    // Workspace
    [[nodiscard]] Result<FileKind> fileKind(const QString& path) const override;
    [[nodiscard]] Result<std::int64_t> fileSize(const QString& path) const override;
    [[nodiscard]] Result<DirectorySize> directorySize(const QString& path,
        const DirectoryWalkLimits& limits) const override;
    [[nodiscard]] Result<QImage> fileIcon(const QString& path, QSize pixelSize) const override;
    [[nodiscard]] Result<QImage> mimeTypeIcon(const QString& mimeTypeName, QSize pixelSize) const override;
    [[nodiscard]] std::optional<RunningApplication> frontApplication() const override;
    // Follows the window manager's _NET_ACTIVE_WINDOW; each change is read
    // and told once the event loop next turns.
    [[nodiscard]] Publisher<std::optional<RunningApplication>> frontApplicationPublisher() const override;
    [[nodiscard]] std::optional<RunningApplication> menuBarOwningApplication() const override;
    [[nodiscard]] std::optional<RunningApplication> applicationOfWindow(std::uint32_t window) const override;

private:
    void openMonitors() const;
    std::optional<RunningApplication> describeAppId(const QString& appId) const;
    std::optional<RunningApplication> waylandFrontApplication() const;
    void openKWinTracker() const;
    std::optional<QString> waylandActiveAppId() const;

    std::shared_ptr<ApplicationResolver> m_resolver;
    std::shared_ptr<WaylandConnection> m_wayland;
    mutable std::unique_ptr<ForeignToplevelTracker> m_toplevels;
    // KDE Plasma's stand-in for the toplevel list, and the folder of its script.
    mutable std::unique_ptr<QTemporaryDir> m_kwinScriptFolder;
    mutable std::unique_ptr<KWinActiveWindowTracker> m_kwin;
    // The last app_id described, and what it was found to be.
    mutable QString m_describedAppId;
    mutable std::optional<RunningApplication> m_describedApp;
    // When the X11 tracker last saw a foreign window become active.
    mutable std::chrono::steady_clock::time_point m_lastX11ForeignActivation {};
    mutable std::uint32_t m_lastX11ForeignWindow { 0 };
    mutable std::optional<int> m_x11Listener;
    mutable bool m_isFollowingToplevels { false };
    // Main-thread state behind a const query: the connection is opened once.
    mutable bool m_hasTriedDisplay { false };
    mutable std::unique_ptr<X11FrontApplicationMonitor> m_monitor;
    mutable PassthroughSubject<std::optional<RunningApplication>> m_frontApplicationChanges;
};

} // namespace Platform
