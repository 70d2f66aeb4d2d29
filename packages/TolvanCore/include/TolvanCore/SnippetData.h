#pragma once

#include <TolvanCore/PasteboardItem.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>

#include <QByteArray>

#include <optional>
#include <vector>

namespace TolvanCore {

class Snippet;

// The pasteboard content of one stored item: its list of pasteboard items as
// one keyed archive of bytes. Nothing is cached: each read decodes the whole
// archive again. Unreadable bytes read as the empty list and are never
// reported. Used only on its context's queue.
class SnippetData final : public Platform::ManagedObject {
public:
    static constexpr const char* kEntityName = "SnippetData";
    static constexpr const char* kPasteboardItemsKey = "pasteboardItems";
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return {}; }

    static SnippetData* create(Platform::ManagedObjectContext& context);

    std::vector<PasteboardItem> pasteboardItems() const;
    // Archives the whole list. A list past the archive's limits stores
    // nothing and answers the error.
    [[nodiscard]] Platform::Status setPasteboardItems(const std::vector<PasteboardItem>& items);

    // The stored archive bytes, unchanged (the cloud mapping sends and
    // stores them as they are).
    std::optional<QByteArray> rawPasteboardItems() const;
    void setRawPasteboardItems(const std::optional<QByteArray>& bytes);

    Snippet* snippet() const;
};

} // namespace TolvanCore
