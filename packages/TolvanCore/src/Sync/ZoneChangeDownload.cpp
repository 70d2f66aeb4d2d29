// The zone's changes since the stored token, fetched and applied batch by
// batch. Runs on the sync's worker, inside perform blocks of the sync's
// context; the fetch blocks.

#include "Sync/ZoneChangeDownload.h"

#include "Sync/ChangeLog.h"
#include "Sync/ChangeProcessor.h"
#include "Sync/CloudFailure.h"
#include "Sync/RecordMapping.h"
#include "Sync/SyncStore.h"
#include "Sync/WaitingReferences.h"

#include <TolvanCore/CloudAsset.h>
#include <TolvanCore/Sync/SyncEngine.h>

#include <Platform/CloudError.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>

#include <QUrl>

#include <algorithm>
#include <variant>

namespace TolvanCore::Sync {

using Platform::CloudError;
using Platform::CloudRecord;
using Platform::CloudRecordID;
using Platform::ManagedObject;
using Platform::Status;

ZoneChangeDownload::ZoneChangeDownload(std::shared_ptr<Platform::CloudDatabase> database, SyncStore& store,
    ChangeLog& changeLog, WaitingReferences& waiting, ChangeProcessor& processor)
    : m_database(std::move(database))
    , m_store(store)
    , m_changeLog(changeLog)
    , m_waiting(waiting)
    , m_processor(processor)
{
}

// The sink gathers records and deletions into two lists, and each token update or the zone's
// completion applies and empties them through applyBatch.
Status ZoneChangeDownload::download(const Platform::CancelToken& cancel, bool fromStart)
{
    std::vector<IncomingRecord> changed;
    std::vector<CloudRecordID> deleted;
    // Holds the first batch failure. Once set, no later batch is applied and no later token is
    // stored, so the token cannot move past the failed batch.
    std::optional<Status> failure;
    std::optional<CloudError> zoneError;
    Platform::CloudFetchSink sink;
    // Names from the whole fetch, kept apart from changed because that list is emptied after each
    // batch. The sweep needs them all.
    std::set<QString> received;
    sink.recordChanged = [&](const CloudRecord& record) {
        received.insert(record.recordID().name);
        IncomingRecord incoming { record, {} };
        // Walks the original record's fields, so removing a key from the copy does not disturb the
        // loop. File fields leave the copy and travel as decompressed bytes in assets.
        for (const auto& [key, value] : record.fields()) {
            if (const auto* file = std::get_if<Platform::CloudAssetFile>(&value)) {
                if (auto bytes = CloudAsset(QUrl::fromLocalFile(file->path)).decompressedData())
                    incoming.assets[key] = std::move(*bytes);
                incoming.record.remove(key);
            }
        }
        changed.push_back(std::move(incoming));
    };
    sink.recordDeleted = [&](const CloudRecordID& id, const QString&) { deleted.push_back(id); };
    sink.tokensUpdated = [&](const QString&, const Platform::ServerChangeToken& token) {
        // In a refetch from the start, intermediate tokens are not stored: a later download would
        // resume from one without the full set of names the sweep compares against.
        if (!failure)
            if (auto applied = applyBatch(changed, deleted, token, !fromStart); !applied)
                failure = applied;
    };
    sink.zoneFetchCompleted = [&](const QString&, const std::optional<Platform::ServerChangeToken>& token,
                                  const std::optional<CloudError>& error) {
        if (error) {
            zoneError = error;
            return;
        }
        if (!failure)
            if (auto applied = applyBatch(changed, deleted, token, true); !applied)
                failure = applied;
    };
    std::optional<Platform::ServerChangeToken> token = fromStart ? std::nullopt : m_changeLog.storedToken();
    // The callbacks hold references to the locals above, so they must all have run by the time
    // this call returns.
    auto requestError
        = m_database->fetchZoneChanges({ Platform::CloudZoneFetch { SyncEngine::kZoneName, token } }, sink, cancel);
    // A local failure is answered ahead of a zone error, and that ahead of an error of the whole
    // request.
    if (failure)
        return *failure;
    if (zoneError)
        return cloudFailure(*zoneError);
    if (requestError)
        return cloudFailure(*requestError);
    // Reached only without any error, since a name missing from a partial fetch would not prove
    // that the record is gone.
    if (fromStart)
        return sweepLinksNotOnTheServer(received);
    return {};
}

Status ZoneChangeDownload::applyBatch(std::vector<IncomingRecord>& changed, std::vector<CloudRecordID>& deleted,
    const std::optional<Platform::ServerChangeToken>& token, bool storeTheToken)
{
    // Lower ranks are applied first, and equal ranks keep their order of arrival: ranks 1, 0, 1
    // become 0, 1, 1 with the two 1s in their old order.
    std::stable_sort(changed.begin(), changed.end(), [](const IncomingRecord& a, const IncomingRecord& b) {
        return recordTypeRank(a.record.recordType()) < recordTypeRank(b.record.recordType());
    });
    for (const auto& one : changed)
        m_processor.applyRecord(one, false);
    for (const auto& id : deleted)
        m_processor.applyDeletion(id);
    // Runs after the whole batch, so a reference finds a target that came in the same batch, and
    // none that the batch deleted.
    m_waiting.resolveWaiting();
    // The lists belong to download and are filled again by the next batch.
    changed.clear();
    deleted.clear();
    // Handed over after the batch is applied and ahead of the save that ends it.
    if (storeTheToken)
        m_changeLog.storeToken(token);
    return m_store.save();
}

// After a whole refetch: a link that holds server fields for a record
// that did not come points at nothing on the server any more (the zone
// was reset, or the server changed), so its object goes up again.
Status ZoneChangeDownload::sweepLinksNotOnTheServer(const std::set<QString>& received)
{
    // Nor will a record that did not come resolve what waits for it.
    std::set<QString> targets;
    // Targets are collected first because dropWaitingFor erases rows and entries of the very map
    // walked here.
    for (const auto& [item, rows] : m_waiting.waitingByItem())
        for (ManagedObject* row : rows)
            targets.insert(row->stringValue("targetRecordName").value_or(QString()));
    for (const QString& target : targets)
        if (!received.contains(target))
            m_waiting.dropWaitingFor(target);
    for (ManagedObject* metadata : m_store.fetchAll("ObjectMetadata")) {
        // Without server fields there is nothing to clear, so the link stays as it is.
        if (!metadata->bytesValue("cloudKitMetadata"))
            continue;
        if (received.contains(metadata->stringValue("cloudKitRecordName").value_or(QString())))
            continue;
        ManagedObject* object = m_changeLog.objectForMetadata(*metadata);
        metadata->setValue("cloudKitMetadata", Platform::Value());
        // An object still present is logged as an insert with all the keys its mapping gives; a
        // link whose object is gone is deleted.
        if (object)
            m_changeLog.noteChange(*metadata, ChangeLog::Insert, RecordMapping::keysOf(*object));
        else
            m_store.context().deleteObject(*metadata);
    }
    return m_store.save();
}

} // namespace TolvanCore::Sync
