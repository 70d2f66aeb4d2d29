#pragma once

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// Every item entity, version 4 to 5: the item is carried over as it is and
// gets its content digest (Snippet::contentDigest of its entity and its
// content record's bytes; an item without content gets that of no bytes),
// so that every item of an older store is kept and named the way sync names
// it. Stateless; reads the source item's content record on the migration's
// queue.
class V5ContentDigestMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;
};

} // namespace TolvanCore
