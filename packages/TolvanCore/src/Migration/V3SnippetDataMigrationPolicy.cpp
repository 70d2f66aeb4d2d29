#include "Migration/V3SnippetDataMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

namespace TolvanCore {

Platform::Status V3SnippetDataMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    return Migration::copyUnlessOrphan(*this, source, mapping, manager, m_logger, "Detected orphan SnippetData, skipping");
}

Platform::Status V3SnippetDataMigrationPolicy::endRelationshipCreation(const Platform::EntityMapping& mapping,
    Platform::MigrationManager& manager)
{
    return Migration::deleteOrphans(mapping, manager);
}

} // namespace TolvanCore
