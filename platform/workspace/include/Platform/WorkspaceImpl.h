#pragma once

#include <Platform/Workspace.h>

namespace Platform {

// The workspace of the Linux desktop: POSIX calls for the files, Qt's MIME
// database (shared-mime-info) and the icon theme for the icons. Holds no
// state; one instance may serve every thread within the limits that
// Workspace states.
class WorkspaceImpl final : public Workspace {
public:
    WorkspaceImpl() = default;

    // Workspace
    [[nodiscard]] Result<FileKind> fileKind(const QString& path) const override;
    [[nodiscard]] Result<std::int64_t> fileSize(const QString& path) const override;
    [[nodiscard]] Result<DirectorySize> directorySize(const QString& path,
        const DirectoryWalkLimits& limits) const override;
    [[nodiscard]] Result<QImage> fileIcon(const QString& path, QSize pixelSize) const override;
};

} // namespace Platform
