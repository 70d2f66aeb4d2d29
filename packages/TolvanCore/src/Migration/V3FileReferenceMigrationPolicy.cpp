#include "Migration/V3FileReferenceMigrationPolicy.h"

#include <Platform/ManagedObject.h>

namespace TolvanCore {

Platform::Status V3FileReferenceMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    if (!source.object("snippet")) {
        m_logger->warning("Detected orphan FileReference, skipping");
        return {};
    }
    return MigrationPolicy::createDestinationInstances(source, mapping, manager);
}

} // namespace TolvanCore
