#include "Migration/V3SnippetDataMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

#include <Platform/ManagedObject.h>

namespace TolvanCore {

Platform::Status V3SnippetDataMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    if (!source.object("snippet")) {
        m_logger->warning("Detected orphan SnippetData, skipping");
        return {};
    }
    return MigrationPolicy::createDestinationInstances(source, mapping, manager);
}

Platform::Status V3SnippetDataMigrationPolicy::endRelationshipCreation(const Platform::EntityMapping& mapping,
    Platform::MigrationManager& manager)
{
    return Migration::deleteOrphans(mapping, manager);
}

} // namespace TolvanCore
