#pragma once

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// SnippetData, version 3 to 4: copied as it is; content records left without
// an item in the new store are deleted once the relationships are set.
// Stateless.
class V4SnippetDataMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status endRelationshipCreation(const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;
};

} // namespace TolvanCore
