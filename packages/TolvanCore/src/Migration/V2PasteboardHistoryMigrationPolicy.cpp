#include "Migration/V2PasteboardHistoryMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

#include <TolvanCore/PasteboardHistory.h>

#include <Platform/ManagedObject.h>

namespace TolvanCore {

Platform::Status V2PasteboardHistoryMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    auto destination = Migration::requireDefaultDestination(*this, source, mapping, manager);
    TOLVAN_TRY(destination);
    (*destination)->setValue("identifier", QString::fromLatin1(PasteboardHistory::kIdentifier));
    // The same text in every language, like the identifier.
    (*destination)->setValue("name", QStringLiteral("Clipboard"));
    return {};
}

} // namespace TolvanCore
