#pragma once

#include <TolvanCore/SnippetList.h>

#include <QColor>

#include <vector>

namespace TolvanCore {

// A list the user makes, names and colours; its items keep their own order
// (displayOrderInPinboard). The palette is made once and read-only after.
class Pinboard final : public SnippetList {
public:
    static constexpr const char* kEntityName = "Pinboard";
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return SnippetList::defaultSortDescriptors(); }

    // Opaque black when nothing (or no number) is stored.
    QColor color() const;
    void setColor(const QColor& color);

    static const std::vector<QColor>& palette();
    static QColor randomColor();

    // The pinboard's items by their pinboard position.
    Platform::FetchRequest snippetsFetchRequest() const override;

    const std::set<std::string>& syncedPropertyKeys() const override;
};

} // namespace TolvanCore
