#pragma once

#include <Platform/ApplicationResolver.h>
#include <Platform/PassthroughSubject.h>
#include <Platform/Workspace.h>

#include <memory>

namespace Platform {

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
class WorkspaceImpl final : public Workspace {
public:
    // Desktop files from the standard folders of the environment.
    WorkspaceImpl();
    explicit WorkspaceImpl(std::shared_ptr<ApplicationResolver> resolver);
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
    std::shared_ptr<ApplicationResolver> m_resolver;
    // Main-thread state behind a const query: the connection is opened once.
    mutable bool m_hasTriedDisplay { false };
    mutable std::unique_ptr<X11FrontApplicationMonitor> m_monitor;
    mutable PassthroughSubject<std::optional<RunningApplication>> m_frontApplicationChanges;
};

} // namespace Platform
