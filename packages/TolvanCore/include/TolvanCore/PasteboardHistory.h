#pragma once

#include <TolvanCore/SnippetList.h>

namespace TolvanCore {

// The one history list of a store. Its fetch-or-create, trimming and
// capacity rules live with the history manager; this is the stored entity.
class PasteboardHistory final : public SnippetList {
public:
    static constexpr const char* kEntityName = "PasteboardHistory";
    static constexpr const char* kIdentifier = "sharedPasteboardHistory";
    static constexpr qint64 kDefaultCapacity = 30;
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return SnippetList::defaultSortDescriptors(); }

    // Days an item stays in the history; 0 keeps items for ever. A missing
    // stored number reads as 0.
    qint64 capacity() const;
    void setCapacity(qint64 days);

    const std::set<std::string>& syncedPropertyKeys() const override;
};

} // namespace TolvanCore
