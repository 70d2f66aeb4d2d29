#pragma once

#include <Platform/Publisher.h>
#include <Platform/Result.h>
#include <Platform/RunningApplication.h>

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace Platform {

// What exists at a path once symbolic links are followed. `File` is anything
// that is not a folder: regular files, but also devices, pipes and sockets.
enum class FileKind {
    Missing,
    File,
    Directory,
};

// Bounds on one folder walk. A copied folder can be a home directory or a
// network mount with millions of entries; the walk gives up rather than hold
// its caller for minutes. Each open folder level holds one file descriptor,
// so the depth is bounded too.
struct DirectoryWalkLimits {
    static constexpr std::int64_t kDefaultMaxEntries = 100'000;
    static constexpr std::chrono::milliseconds kDefaultMaxDuration { 1'000 };
    static constexpr int kDefaultMaxDepth = 128;

    // Entries examined (files, folders, links and the rest alike).
    std::int64_t maxEntries { kDefaultMaxEntries };
    // Time since the walk began, on the monotonic clock. Zero gives up at the
    // first entry.
    std::chrono::milliseconds maxDuration { kDefaultMaxDuration };
    // Folder levels below the walked folder; deeper folders are not entered.
    int maxDepth { kDefaultMaxDepth };

    bool operator==(const DirectoryWalkLimits&) const = default;
};

// The outcome of a folder walk.
struct DirectorySize {
    // The sum of the sizes of the regular files found, saturating at the
    // largest 64-bit value.
    std::int64_t bytes { 0 };
    // Entries examined.
    std::int64_t entryCount { 0 };
    // A limit stopped the walk (or kept it out of a folder too deep): `bytes`
    // is then a lower bound.
    bool isCutShort { false };

    bool operator==(const DirectorySize&) const = default;
};

// The desktop's shared workspace: what is at a path, how large it is, the
// picture the desktop shows for it, and which application is in front. The
// other desktop-facing services (opening addresses) are to join this role as
// operations of their own.
//
// Paths are local file-system paths; a path holding a NUL character names
// nothing. A path that leads nowhere is NotFound (or FileKind::Missing),
// which is a different answer from a failure to look (Unreadable).
//
// Threads: fileKind, fileSize and directorySize keep no state and may run on
// any thread, several at once; the folder walk is meant for a worker queue.
// fileIcon draws the desktop's icon theme only on the main thread (Qt's icon
// theme is not thread-safe); elsewhere it draws the built-in icon.
// frontApplication is for the main thread only.
class Workspace {
public:
    static constexpr int kMaxIconSide = 1024;

    virtual ~Workspace() = default;

    // Follows symbolic links. Missing also for a link that leads nowhere.
    // Unreadable when the system refuses to say, for example for a loop of
    // links or a parent folder that may not be searched.
    [[nodiscard]] virtual Result<FileKind> fileKind(const QString& path) const = 0;

    // The size in bytes of what the path names, following symbolic links, as
    // the system reports it. IsADirectory for a folder: a folder's size is the
    // walk's to measure.
    [[nodiscard]] virtual Result<std::int64_t> fileSize(const QString& path) const = 0;

    // The total size of the regular files in the folder and in all its
    // subfolders, hidden ones included. The path itself may be a link to a
    // folder; inside it, no link is followed and links, folders and other
    // entries add nothing. Entries that cannot be read, and subfolders that
    // cannot be opened, are skipped and the walk goes on. NotFound,
    // NotADirectory or Unreadable when the folder itself cannot be opened.
    // Pass `{}` for the default limits.
    [[nodiscard]] virtual Result<DirectorySize> directorySize(const QString& path,
        const DirectoryWalkLimits& limits) const = 0;

    // The desktop's icon for the file's MIME type, found from its content and
    // name (by name alone when nothing is there), as an image of exactly
    // `pixelSize` pixels: the theme's icon for the type, else the theme's
    // generic icon of its kind, else a built-in document or folder picture.
    // InvalidSize when a side is below 1 or above kMaxIconSide.
    [[nodiscard]] virtual Result<QImage> fileIcon(const QString& path, QSize pixelSize) const = 0;

    // The desktop's icon for a MIME type given by name ("application/pdf",
    // "inode/directory"), drawn as fileIcon draws it. It reads no file, so the
    // main thread can draw the icon of a file that a worker examined.
    // InvalidSize as for fileIcon.
    [[nodiscard]] virtual Result<QImage> mimeTypeIcon(const QString& mimeTypeName, QSize pixelSize) const = 0;

    // The application whose window is active now, or nothing when no window
    // is (the desktop itself has focus, there is no window manager, or no
    // display). Main thread only.
    [[nodiscard]] virtual std::optional<RunningApplication> frontApplication() const = 0;

    // The application in front when subscribed, then each change of it
    // (nothing twice in a row), delivered on the main thread. By default the
    // one answer at subscription. Main thread only.
    [[nodiscard]] virtual Publisher<std::optional<RunningApplication>> frontApplicationPublisher() const;

    // The application a zorir goes back to: that of the last active window
    // that is not one of this process's own (our panel takes the focus, so
    // the application in front is often ourselves). Nothing when none was
    // seen or its window has closed. By default the application in front.
    // Main thread only.
    [[nodiscard]] virtual std::optional<RunningApplication> menuBarOwningApplication() const;

    // The application of another program's window (an X11 window id),
    // described as the front application is: the clipboard's owner names
    // one when no window is active. Nothing when the window is gone, and by
    // default. Main thread only.
    [[nodiscard]] virtual std::optional<RunningApplication> applicationOfWindow(std::uint32_t window) const;
};

} // namespace Platform
