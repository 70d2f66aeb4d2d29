#pragma once

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// Application, ColorSnippet and Pinboard, version 3 to 4: the archived colour
// object becomes the packed colour; a missing colour, or one without an RGB
// form, becomes a random pinboard palette colour. Stateless.
class V4PackedColorMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;
};

// One name per entity, as the mapping of each lists its policy.
using V4ApplicationMigrationPolicy = V4PackedColorMigrationPolicy;
using V4ColorSnippetMigrationPolicy = V4PackedColorMigrationPolicy;
using V4PinboardMigrationPolicy = V4PackedColorMigrationPolicy;

} // namespace TolvanCore
