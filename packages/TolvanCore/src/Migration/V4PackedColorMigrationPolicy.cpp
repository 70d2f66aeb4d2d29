#include "Migration/V4PackedColorMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

namespace TolvanCore {

Platform::Status V4PackedColorMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    auto destination = Migration::requireDefaultDestination(*this, source, mapping, manager);
    TOLVAN_TRY(destination);
    Migration::migrateColor(source, **destination);
    return {};
}

} // namespace TolvanCore
