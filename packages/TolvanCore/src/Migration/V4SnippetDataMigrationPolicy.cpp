#include "Migration/V4SnippetDataMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

namespace TolvanCore {

Platform::Status V4SnippetDataMigrationPolicy::endRelationshipCreation(const Platform::EntityMapping& mapping,
    Platform::MigrationManager& manager)
{
    return Migration::deleteOrphans(mapping, manager);
}

} // namespace TolvanCore
