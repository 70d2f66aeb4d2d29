#pragma once

#include <TolvanCore/Snippet.h>

#include <QImage>
#include <QSizeF>

namespace TolvanCore {

// A copied image: the full image stays in the content; beside it the first
// image's size and a preview that fits 280 by 230 points: JPEG, or PNG for a
// picture with transparent pixels, which JPEG cannot keep.
class ImageSnippet final : public Snippet {
public:
    static constexpr const char* kEntityName = "ImageSnippet";
    static constexpr QSizeF kMaxPreviewSize { 280, 230 };
    // The first image's size and its encoded preview, made before the item.
    struct Facts {
        QSizeF imageSize;
        QByteArray preview;
    };

    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return Snippet::defaultSortDescriptors(); }

    // Absent or unreadable text gives a zero size.
    QSizeF imageSize() const;
    void setImageSize(QSizeF size);
    // Always an image: an absent or undecodable preview gives an empty one
    // and records an error.
    QImage preview() const;
    void setPreview(const QImage& image);

    std::vector<PasteboardItem> plainTextPasteboardItems() const override;
    std::vector<QVariant> sharingItems() const override;
    QString defaultTitle() const override;

    // The bytes of the first of PNG, JPEG, TIFF, ICNS the item carries.
    static std::optional<QByteArray> imageData(const PasteboardItem& item);
    // The fixed-seed hash text of the first item's image bytes.
    // The stored checksum stays reachable beside the class-level digest.
    using Snippet::checksum;
    static std::optional<QString> checksum(const std::vector<PasteboardItem>& items);
    static ImageSnippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context);
    static ImageSnippet* make(const SnippetContent& content, const Facts& facts, Platform::ManagedObjectContext& context);
    // Decodes the first image any item holds (within the decoder's limits)
    // and encodes its preview; absent when none decodes. Any thread.
    static std::optional<Facts> measure(const std::vector<PasteboardItem>& items);

    const std::set<std::string>& syncedPropertyKeys() const override;
};

// The platform's text form of a size, "{w, h}", and back (zero when unreadable).
QString sizeToText(QSizeF size);
QSizeF sizeFromText(const QString& text);

} // namespace TolvanCore
