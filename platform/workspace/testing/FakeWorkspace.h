#pragma once

#include <Platform/CurrentValueSubject.h>
#include <Platform/Workspace.h>

#include <QColor>
#include <QHash>

#include <mutex>

namespace Platform {

// A workspace over a file system that the test declares, for tests of code
// that asks about files. Paths are compared as given; nothing touches disk.
// It answers as WorkspaceImpl does: links are the test's to resolve, so
// declare a link by what it leads to.
//
// Icons are solid images of the asked size: the colour set for the path, else
// kFileIconColor or kFolderIconColor, else kMissingIconColor.
//
// The front application is whatever the test set last; nothing at first.
//
// Thread-safe: the code under test may ask from a worker queue.
class FakeWorkspace final : public Workspace {
public:
    static constexpr QRgb kFileIconColor = 0xff3366cc;
    static constexpr QRgb kFolderIconColor = 0xffcc9933;
    static constexpr QRgb kMissingIconColor = 0xff999999;

    FakeWorkspace() = default;
    FakeWorkspace(const FakeWorkspace&) = delete;
    FakeWorkspace& operator=(const FakeWorkspace&) = delete;

    void addFile(const QString& path, std::int64_t size);
    // The walk's answer for the folder, whatever limits it is given.
    void addDirectory(const QString& path, DirectorySize size = {});
    // Every question about the path fails as Unreadable (icons excepted).
    void addUnreadable(const QString& path);
    void remove(const QString& path);
    void setIconColor(const QString& path, QRgb color);
    // Also tells the front-application publisher's subscribers.
    void setFrontApplication(std::optional<RunningApplication> application);
    // Nothing until set.
    void setMenuBarOwningApplication(std::optional<RunningApplication> application);
    // What applicationOfWindow answers for the window from now on.
    void setWindowApplication(std::uint32_t window, std::optional<RunningApplication> application);
    // An application as the desktop reports one in front: its name is the
    // identifier's last part, its icon a solid kIconSide square.
    static RunningApplication application(const QString& bundleIdentifier, QRgb iconColor = 0xffc82828);

    // How many folder walks were asked for, so a test can tell a walk from
    // none.
    int directorySizeCallCount() const;
    // The limits of the latest walk, or the defaults before any.
    DirectoryWalkLimits lastDirectoryWalkLimits() const;

    // Workspace
    [[nodiscard]] Result<FileKind> fileKind(const QString& path) const override;
    [[nodiscard]] Result<std::int64_t> fileSize(const QString& path) const override;
    [[nodiscard]] Result<DirectorySize> directorySize(const QString& path,
        const DirectoryWalkLimits& limits) const override;
    [[nodiscard]] Result<QImage> fileIcon(const QString& path, QSize pixelSize) const override;
    // kFolderIconColor for "inode/directory", else kFileIconColor.
    [[nodiscard]] Result<QImage> mimeTypeIcon(const QString& mimeTypeName, QSize pixelSize) const override;
    [[nodiscard]] std::optional<RunningApplication> frontApplication() const override;
    [[nodiscard]] Publisher<std::optional<RunningApplication>> frontApplicationPublisher() const override;
    [[nodiscard]] std::optional<RunningApplication> menuBarOwningApplication() const override;
    // Nothing for a window that was not set.
    [[nodiscard]] std::optional<RunningApplication> applicationOfWindow(std::uint32_t window) const override;

private:
    struct Entry {
        FileKind kind { FileKind::File };
        bool isUnreadable { false };
        std::int64_t size { 0 };
        DirectorySize directorySize;
    };

    const Entry* entry(const QString& path) const;

    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    QHash<QString, QRgb> m_iconColors;
    std::optional<RunningApplication> m_frontApplication;
    std::optional<RunningApplication> m_menuBarOwningApplication;
    QHash<std::uint32_t, RunningApplication> m_windowApplications;
    CurrentValueSubject<std::optional<RunningApplication>> m_frontApplications { std::nullopt };
    mutable int m_directorySizeCallCount { 0 };
    mutable DirectoryWalkLimits m_lastLimits;
};

} // namespace Platform
