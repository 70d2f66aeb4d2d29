#pragma once

#include <TolvanCore/Snippet.h>

#include <Platform/Workspace.h>

#include <QImage>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>

namespace TolvanCore {

// Bounds on measuring one copy's files, whatever their number: a copy
// can name thousands of files, folders as large as a disk, or files on a
// mount that no longer answers.
struct FileMeasureLimits {
    static constexpr std::chrono::milliseconds kDefaultMaxDuration { 1'500 };
    static constexpr std::int64_t kDefaultMaxWalkEntries = 100'000;

    // From the start of the measuring to the last answer taken; what is
    // not known by then is unknown.
    std::chrono::milliseconds maxDuration { kDefaultMaxDuration };
    // Entries examined by all the folder walks together.
    std::int64_t maxWalkEntries { kDefaultMaxWalkEntries };
};

// Copied files and folders: the count, the total size, and for one file its
// path and a picture, all measured when the copy is captured.
class FileSnippet final : public Snippet {
public:
    static constexpr const char* kEntityName = "FileSnippet";
    static constexpr int kThumbnailSide = 256;
    static constexpr int kIconSide = 128;
    // A thumbnail is decoded only from image files up to this size.
    static constexpr qint64 kMaxThumbnailSourceBytes = 32 * 1024 * 1024;
    using MeasureLimits = FileMeasureLimits;

    // What the files of a copy are, measured off the main thread before the
    // item is made.
    struct Facts {
        qint64 numberOfFiles { 0 };
        // Absent when some size was not known within the limits (a walk cut
        // short, or a file that did not answer in time).
        std::optional<qint64> totalSize;
        // For exactly one file: its path, and a picture decoded from it when
        // it is an image, else its MIME type for the icon drawn on the main
        // thread.
        std::optional<QString> path;
        std::optional<QImage> thumbnail;
        std::optional<QString> mimeTypeName;
    };

    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return Snippet::defaultSortDescriptors(); }

    std::optional<QString> path() const;
    void setPath(const std::optional<QString>& path);
    qint64 numberOfFiles() const;
    void setNumberOfFiles(qint64 count);
    // 0 when unknown.
    qint64 totalSize() const;
    bool isTotalSizeKnown() const;
    // Absent stores the size as unknown.
    void setTotalSize(std::optional<qint64> bytes);
    std::optional<QImage> preview() const;
    void setPreview(const std::optional<QImage>& image);

    std::vector<PasteboardItem> plainTextPasteboardItems() const override;
    std::vector<QVariant> sharingItems() const override;
    QString defaultTitle() const override;

    static std::vector<QUrl> fileURLs(const std::vector<PasteboardItem>& items);
    // The platform path of a URL: percent-decoded, no trailing slash.
    static QString pathOf(const QUrl& url);
    // The stored checksum stays reachable beside the class-level digest.
    using Snippet::checksum;
    static std::optional<QString> checksum(const std::vector<PasteboardItem>& items);
    // Measures the files here and makes the item; the workspace must
    // outlive any measuring that ran past the limits.
    static FileSnippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context,
        const Platform::Workspace& workspace);
    static FileSnippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context);
    // The item from facts measured before; the workspace draws the icon.
    // Main thread when the workspace draws theme icons.
    static FileSnippet* make(const SnippetContent& content, const Facts& facts, Platform::ManagedObjectContext& context,
        const Platform::Workspace& workspace);

    // Measures the URLs' files on a worker thread of their own and waits for
    // it up to the limit; any thread. Each path is looked at once however
    // often it is named; only regular files are ever opened (see
    // Platform::readRegularFileHead). A worker held past the limit by a file
    // system that does not answer is left to finish on its own: it keeps the
    // workspace alive and its answers go nowhere.
    static Facts measure(const std::vector<QUrl>& urls, std::shared_ptr<const Platform::Workspace> workspace,
        const MeasureLimits& limits = {});
    // The workspace this process measures real files with.
    static std::shared_ptr<const Platform::Workspace> systemWorkspace();

    // An image file decoded in-process within the limits and fitted into
    // 256 by 256, else the MIME icon at 128 by 128; absent when neither works.
    static std::optional<QImage> thumbnail(const QUrl& url, const Platform::Workspace& workspace);
    // Regular files below the folder, hidden ones included; links add
    // nothing; the walk is capped (a lower bound then). 0 when unreadable.
    static qint64 directorySize(const QUrl& url, const Platform::Workspace& workspace);

    const std::set<std::string>& syncedPropertyKeys() const override;
};

} // namespace TolvanCore
