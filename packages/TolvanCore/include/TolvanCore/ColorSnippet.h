#pragma once

#include <TolvanCore/Snippet.h>

#include <QColor>

namespace TolvanCore {

// A copied colour code: the text in the content and the colour packed.
class ColorSnippet final : public Snippet {
public:
    static constexpr const char* kEntityName = "ColorSnippet";
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return Snippet::defaultSortDescriptors(); }

    // Opaque black when nothing is stored.
    QColor color() const;
    void setColor(const QColor& color);
    // "#RRGGBB" in upper case; alpha is never shown.
    QString hexString() const;
    // "#RRGGBB" of a colour stored as `value` (the "color" attribute).
    static QString hexString(qint64 value);

    std::vector<QVariant> sharingItems() const override;
    QString defaultTitle() const override;

    // The stored checksum stays reachable beside the class-level digest.
    using Snippet::checksum;
    static std::optional<QString> checksum(const std::vector<PasteboardItem>& items);
    static ColorSnippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context);

    const std::set<std::string>& syncedPropertyKeys() const override;
};

} // namespace TolvanCore
