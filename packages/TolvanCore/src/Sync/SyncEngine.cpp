#include <TolvanCore/Sync/SyncEngine.h>

#include "Sync/ChangeLog.h"
#include "Sync/ChangeProcessor.h"
#include "Sync/CloudFailure.h"
#include "Sync/InitialImport.h"
#include "Sync/LocalChangeTracker.h"
#include "Sync/LocalChangeUpload.h"
#include "Sync/RecordMapping.h"
#include "Sync/SyncStore.h"
#include "Sync/WaitingReferences.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/CloudAsset.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/SnippetList.h>
#include <TolvanCore/Sync/SyncAssetFolder.h>
#include <TolvanCore/SyncableManagedObject.h>

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/PersistentContainer.h>
#include <Platform/Predicate.h>
#include <Platform/DispatchQueue.h>
#include <Platform/UndoManager.h>

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <unordered_map>

namespace TolvanCore::Sync {

using Platform::CloudError;
using Platform::CloudErrorCode;
using Platform::CloudFieldValue;
using Platform::CloudRecord;
using Platform::CloudRecordID;
using Platform::ManagedObject;
using Platform::ManagedObjectContext;
using Platform::Status;

// ---- the engine ----

struct SyncEngine::Impl {
    std::shared_ptr<Platform::CloudDatabase> database;
    SyncStore store;
    ChangeLog changeLog { store };
    WaitingReferences waiting { store, changeLog };
    RecordMapping mapping { waiting };
    ChangeProcessor processor;
    LocalChangeTracker tracker { store, changeLog, waiting, mapping };
    InitialImport initialImport { store, changeLog, mapping };
    LocalChangeUpload upload;
    // The current run's asset folder, emptied after each request.
    SyncAssetFolder* assetFolder { nullptr };

    Impl(Platform::PersistentContainer& container, std::shared_ptr<Platform::CloudDatabase> db,
        std::shared_ptr<UnsentKeys> keys)
        : database(std::move(db))
        , store(container)
        , processor(store, changeLog, waiting, std::move(keys))
        , upload(database, store, changeLog, mapping, processor)
    {
        store.setSettling([this](const Status& saved) {
            waiting.forget();
            changeLog.settleBatch(saved);
            processor.settleBatch(saved);
        });
    }

    Status applyBatch(std::vector<IncomingRecord>& changed, std::vector<CloudRecordID>& deleted,
        const std::optional<Platform::ServerChangeToken>& token, bool storeTheToken)
    {
        std::stable_sort(changed.begin(), changed.end(), [](const IncomingRecord& a, const IncomingRecord& b) {
            return recordTypeRank(a.record.recordType()) < recordTypeRank(b.record.recordType());
        });
        for (const auto& one : changed)
            processor.applyRecord(one, false);
        for (const auto& id : deleted)
            processor.applyDeletion(id);
        waiting.resolveWaiting();
        changed.clear();
        deleted.clear();
        if (storeTheToken)
            changeLog.storeToken(token);
        return store.save();
    }

    Status download(const Platform::CancelToken& cancel, bool fromStart)
    {
        std::vector<IncomingRecord> changed;
        std::vector<CloudRecordID> deleted;
        std::optional<Status> failure;
        std::optional<CloudError> zoneError;
        Platform::CloudFetchSink sink;
        std::set<QString> received;
        sink.recordChanged = [&](const CloudRecord& record) {
            received.insert(record.recordID().name);
            IncomingRecord incoming { record, {} };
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
        std::optional<Platform::ServerChangeToken> token = fromStart ? std::nullopt : changeLog.storedToken();
        auto requestError = database->fetchZoneChanges({ Platform::CloudZoneFetch { kZoneName, token } }, sink, cancel);
        if (failure)
            return *failure;
        if (zoneError)
            return cloudFailure(*zoneError);
        if (requestError)
            return cloudFailure(*requestError);
        if (fromStart)
            return sweepLinksNotOnTheServer(received);
        return {};
    }

    // After a whole refetch: a link that holds server fields for a record
    // that did not come points at nothing on the server any more (the zone
    // was reset, or the server changed), so its object goes up again.
    Status sweepLinksNotOnTheServer(const std::set<QString>& received)
    {
        // Nor will a record that did not come resolve what waits for it.
        std::set<QString> targets;
        for (const auto& [item, rows] : waiting.waitingByItem())
            for (ManagedObject* row : rows)
                targets.insert(row->stringValue("targetRecordName").value_or(QString()));
        for (const QString& target : targets)
            if (!received.contains(target))
                waiting.dropWaitingFor(target);
        for (ManagedObject* metadata : store.fetchAll("ObjectMetadata")) {
            if (!metadata->bytesValue("cloudKitMetadata"))
                continue;
            if (received.contains(metadata->stringValue("cloudKitRecordName").value_or(QString())))
                continue;
            ManagedObject* object = changeLog.objectForMetadata(*metadata);
            metadata->setValue("cloudKitMetadata", Platform::Value());
            if (object)
                changeLog.noteChange(*metadata, ChangeLog::Insert, RecordMapping::keysOf(*object));
            else
                store.context().deleteObject(*metadata);
        }
        return store.save();
    }
};

SyncEngine::SyncEngine(Platform::PersistentContainer& container, std::shared_ptr<Platform::CloudDatabase> database,
    std::shared_ptr<UnsentKeys> unsentKeys)
    : d(std::make_unique<Impl>(container, std::move(database), std::move(unsentKeys)))
{
}

SyncEngine::~SyncEngine() = default;

namespace {

// Each step starts from what the store holds now: objects this context
// read in an earlier step may have been changed by the view context since.
template<typename Engine, typename Body>
Status onContext(Engine& engine, Body&& body)
{
    ManagedObjectContext* context = engine.store.contextIfMade();
    if (!context)
        return Platform::Error { CloudErrorCode::InternalError, "no store context" };
    Status status;
    context->performAndWait([&] {
        const SyncAssetFolder::Scope assets(engine.assetFolder);
        context->reset();
        engine.waiting.forget();
        status = body();
    });
    return status;
}

bool isZoneGone(const Status& status)
{
    return !status && (Platform::hasCode(status.error(), CloudErrorCode::ZoneNotFound)
               || Platform::hasCode(status.error(), CloudErrorCode::UserDeletedZone));
}

} // namespace

Status SyncEngine::track(const std::vector<Platform::SavedChanges>& saves)
{
    return onContext(*d, [&] {
        for (const auto& changes : saves)
            d->tracker.noteSaved(changes);
        return d->store.save();
    });
}

bool SyncEngine::isSetupNeeded()
{
    bool needed = true;
    if (ManagedObjectContext* context = d->store.contextIfMade())
        context->performAndWait([&] { needed = d->changeLog.tokenRow() == nullptr; });
    return needed;
}

Status SyncEngine::importAll()
{
    return onContext(*d, [&] { return d->initialImport.importAll(); });
}

Status SyncEngine::setUp(const Platform::CancelToken& cancel)
{
    if (!d->database)
        return Platform::Error { CloudErrorCode::NotAuthenticated, "no cloud database" };
    auto zones = d->database->modifyZones({ QString(kZoneName) }, {}, cancel);
    if (zones.error)
        return cloudFailure(*zones.error);
    auto subscriptions = d->database->modifySubscriptions({ Platform::CloudSubscription { kSubscriptionID, true } }, {}, cancel);
    if (subscriptions.error)
        return cloudFailure(*subscriptions.error);
    return onContext(*d, [&] {
        if (!d->changeLog.tokenRow())
            d->changeLog.storeToken(std::nullopt);
        return d->store.save();
    });
}

Status SyncEngine::run(const Platform::CancelToken& cancel)
{
    m_zoneReset = false;
    if (!d->database)
        return Platform::Error { CloudErrorCode::NotAuthenticated, "no cloud database" };
    d->upload.setMaximumRecordsPerRequest(m_maxPerRequest);
    Status status = onContext(*d, [&]() -> Status {
        TOLVAN_TRY(d->upload.upload(cancel));
        Status fetched = d->download(cancel, false);
        if (!fetched && Platform::hasCode(fetched.error(), CloudErrorCode::ChangeTokenExpired))
            fetched = d->download(cancel, true);
        return fetched;
    });
    if (isZoneGone(status)) {
        m_zoneReset = true;
        auto forgotten = onContext(*d, [&] { return d->changeLog.forgetZone(); });
        if (!forgotten)
            return forgotten;
    }
    return status;
}

void SyncEngine::setAssetFolder(SyncAssetFolder* folder)
{
    d->assetFolder = folder;
    d->upload.setAssetFolder(folder);
}

Status SyncEngine::clearBookkeeping()
{
    return onContext(*d, [&] { return d->changeLog.clearBookkeeping(); });
}

} // namespace TolvanCore::Sync
