#pragma once

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// Pinboard, version 3 to 4: the archived colour object becomes the packed
// colour; a missing colour, or one without an RGB form, becomes a random
// pinboard palette colour. Stateless.
class V4PinboardMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;
};

} // namespace TolvanCore
