#include "Migration/V3FileReferenceMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

namespace TolvanCore {

Platform::Status V3FileReferenceMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    return Migration::copyUnlessOrphan(*this, source, mapping, manager, m_logger, "Detected orphan FileReference, skipping");
}

} // namespace TolvanCore
