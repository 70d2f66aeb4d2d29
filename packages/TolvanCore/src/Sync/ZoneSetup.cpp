// The cloud's zone and subscription, made before the first run. Runs on the
// sync's worker; the requests block.

#include "Sync/ZoneSetup.h"

#include "Sync/ChangeLog.h"
#include "Sync/CloudFailure.h"
#include "Sync/SyncStore.h"

#include <TolvanCore/Sync/SyncEngine.h>

namespace TolvanCore::Sync {

using Platform::Status;

// Holds references to the store and the change log, so both must outlive this object; only the
// database is shared.
ZoneSetup::ZoneSetup(std::shared_ptr<Platform::CloudDatabase> database, SyncStore& store, ChangeLog& changeLog)
    : m_database(std::move(database))
    , m_store(store)
    , m_changeLog(changeLog)
{
}

Status ZoneSetup::makeZone(const Platform::CancelToken& cancel)
{
    // The subscription is requested only once the zone request has succeeded; a zone error returns
    // before it.
    auto zones = m_database->modifyZones({ QString(SyncEngine::kZoneName) }, {}, cancel);
    if (zones.error)
        return cloudFailure(*zones.error);
    auto subscriptions = m_database->modifySubscriptions(
        { Platform::CloudSubscription { SyncEngine::kSubscriptionID, true } }, {}, cancel);
    if (subscriptions.error)
        return cloudFailure(*subscriptions.error);
    return {};
}

Status ZoneSetup::markSetUp()
{
    // A row already there is kept, so marking twice does not wipe a stored token and make the next
    // download start over.
    if (!m_changeLog.tokenRow())
        m_changeLog.storeToken(std::nullopt);
    return m_store.save();
}

} // namespace TolvanCore::Sync
