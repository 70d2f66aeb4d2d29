#pragma once

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// Application, version 1 to 2: the archived icon image becomes PNG data. A
// missing or unreadable icon becomes an empty 1 by 1 image rather than
// failing the store. Stateless.
class V2ApplicationMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;
};

} // namespace TolvanCore
