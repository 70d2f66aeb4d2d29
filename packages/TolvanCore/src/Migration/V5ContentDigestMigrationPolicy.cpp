#include "Migration/V5ContentDigestMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

#include <TolvanCore/Snippet.h>

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>

namespace TolvanCore {

Platform::Status V5ContentDigestMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    auto made = Migration::requireDefaultDestination(*this, source, mapping, manager);
    TOLVAN_TRY(made);
    const Platform::ManagedObject* content = source.object("data");
    const QByteArray bytes = content ? content->bytesValue("pasteboardItems").value_or(QByteArray()) : QByteArray();
    (*made)->setValue("contentDigest", Snippet::contentDigest(QString::fromStdString(source.entity().name()), bytes));
    return {};
}

} // namespace TolvanCore
