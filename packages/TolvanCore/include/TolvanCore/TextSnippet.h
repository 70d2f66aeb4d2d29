#pragma once

#include <TolvanCore/Snippet.h>

#include <Platform/AttributedString.h>

namespace TolvanCore {

// A copied text, plain or rich: the content plus an attributed preview of at
// most 500 UTF-16 units and the whole text's length in UTF-16 units.
//
// A plain text of at most 500 units is its own preview: such a preview is
// not stored beside the content (from model version 6) but read back from
// the content record when asked for, so a short copy is kept once.
class TextSnippet final : public Snippet {
public:
    static constexpr const char* kEntityName = "TextSnippet";
    static constexpr qsizetype kPreviewLength = 500;
    // What the item shows of its text, measured before the item is made.
    struct Facts {
        Platform::AttributedString preview;
        qint64 textLength { 0 };
        // Measured from a plain first item: a short one is its own preview.
        bool isPlain { false };
    };

    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return Snippet::defaultSortDescriptors(); }

    // The stored preview; for a short plain text stored without one, the
    // preview of its content.
    std::optional<Platform::AttributedString> preview() const;
    void setPreview(const std::optional<Platform::AttributedString>& preview);
    qint64 textLength() const;
    void setTextLength(qint64 length);
    // No run of the preview carries an attribute; no preview counts as plain.
    bool isPlainText() const;

    std::vector<QVariant> sharingItems() const override;
    QString defaultTitle() const override;

    // The CRC-32 text checksum of the first item's plain text.
    // The stored checksum stays reachable beside the class-level digest.
    using Snippet::checksum;
    static std::optional<QString> checksum(const std::vector<PasteboardItem>& items);
    static TextSnippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context);
    // `facts` are those `measure` gave for the items of `content`.
    static TextSnippet* make(const SnippetContent& content, const Facts& facts, Platform::ManagedObjectContext& context);
    // The first item's text as make stores it; absent when it has none.
    // Rich text (RTF, else HTML) is converted whole; plain text is read
    // from a prefix for the preview and counted on its bytes, in time linear
    // in its size and without a converted copy. Any thread.
    static std::optional<Facts> measure(const std::vector<PasteboardItem>& items);
    static TextSnippet* make(const QString& text, Platform::ManagedObjectContext& context);
    // The preview of the first item's plain text, as `measure` makes it of
    // a plain item; absent for RTF, whose preview is always stored, and for
    // content without plain text. Any thread.
    static std::optional<Platform::AttributedString> plainPreview(const std::vector<PasteboardItem>& items);
    // Whether `preview` need not be stored: the text is plain, 1 to
    // kPreviewLength units long, and `preview` is its content's own.
    static bool isContentsOwnPreview(const std::optional<Platform::AttributedString>& preview, qint64 textLength,
        const std::vector<PasteboardItem>& items);

    const std::set<std::string>& syncedPropertyKeys() const override;
    // A preview read back from the content goes out as a stored one would.
    std::optional<CloudValue> cloudKitValue(std::string_view key, const QString& zoneName) const override;
    void setCloudKitValue(const std::optional<CloudValue>& value, std::string_view key) override;
};

} // namespace TolvanCore
