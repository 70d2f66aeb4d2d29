#pragma once

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// TextSnippet, version 5 to 6: the item is carried over as it is, but a
// stored preview that is its content's own (a plain text of at most
// TextSnippet::kPreviewLength units) is dropped, as version 6 reads it back
// from the content. Any other preview (rich, cut short, edited, unreadable)
// stays as it was. Stateless; reads the source item's content record on the
// migration's queue.
class V6TextPreviewMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;
};

} // namespace TolvanCore
