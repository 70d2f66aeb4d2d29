#pragma once

#include <TolvanCore/Snippet.h>

#include <Platform/Workspace.h>

#include <QImage>
#include <QUrl>

namespace TolvanCore {

// Copied files and folders: the count, the total size, and for one file its
// path and a picture, all measured when the copy is captured.
class FileSnippet final : public Snippet {
public:
    static constexpr const char* kEntityName = "FileSnippet";
    static constexpr int kThumbnailSide = 256;
    static constexpr int kIconSide = 128;
    // A thumbnail is decoded only from image files up to this size.
    static constexpr qint64 kMaxThumbnailSourceBytes = 32 * 1024 * 1024;
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return Snippet::defaultSortDescriptors(); }

    std::optional<QString> path() const;
    void setPath(const std::optional<QString>& path);
    qint64 numberOfFiles() const;
    void setNumberOfFiles(qint64 count);
    qint64 totalSize() const;
    void setTotalSize(qint64 bytes);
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
    static FileSnippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context,
        const Platform::Workspace& workspace);
    static FileSnippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context);
    // An image file decoded in-process within the limits and fitted into
    // 256 by 256, else the MIME icon at 128 by 128; absent when neither works.
    static std::optional<QImage> thumbnail(const QUrl& url, const Platform::Workspace& workspace);
    // Regular files below the folder, hidden ones included; links add
    // nothing; the walk is capped (a lower bound then). 0 when unreadable.
    static qint64 directorySize(const QUrl& url, const Platform::Workspace& workspace);

    const std::set<std::string>& syncedPropertyKeys() const override;
};

} // namespace TolvanCore
