#include <TolvanCore/Sync/SyncEngine.h>

#include "Sync/ChangeLog.h"
#include "Sync/ChangeProcessor.h"
#include "Sync/CloudFailure.h"
#include "Sync/InitialImport.h"
#include "Sync/LocalChangeTracker.h"
#include "Sync/RecordMapping.h"
#include "Sync/SyncStore.h"
#include "Sync/UploadRequestSizes.h"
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

namespace {
constexpr int kMaximumAttempts = 6;

} // namespace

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
    // The current run's asset folder, emptied after each request.
    SyncAssetFolder* assetFolder { nullptr };
    int maxPerRequest { 400 };

    Impl(Platform::PersistentContainer& container, std::shared_ptr<Platform::CloudDatabase> db,
        std::shared_ptr<UnsentKeys> keys)
        : database(std::move(db))
        , store(container)
        , processor(store, changeLog, waiting, std::move(keys))
    {
        store.setSettling([this](const Status& saved) {
            waiting.forget();
            changeLog.settleBatch(saved);
            processor.settleBatch(saved);
        });
    }

    struct Outgoing {
        CloudRecord record;
        ManagedObject* metadata;
        ChangeLog::ChangeType type;
        bool applyAfterSave { false };
    };

    std::optional<Outgoing> outgoingFor(ManagedObject& change)
    {
        ManagedObject* metadata = change.object("metadata");
        if (!metadata)
            return std::nullopt;
        const auto type = ChangeLog::ChangeType(change.integerValue("changeType").value_or(ChangeLog::Update));
        const QString name = metadata->stringValue("cloudKitRecordName").value_or(QString());
        ManagedObject* object = changeLog.objectForMetadata(*metadata);
        if (!object)
            return std::nullopt;
        std::optional<CloudRecord> base;
        std::set<std::string> keys = RecordMapping::keysOf(*object);
        if (type == ChangeLog::Update) {
            if (auto system = metadata->bytesValue("cloudKitMetadata")) {
                if (auto linked = CloudRecord::fromSystemFields(*system)) {
                    base = *linked;
                    keys.clear();
                    for (const QString& key : ChangeLog::splitKeys(change.stringValue("changedProperties")))
                        keys.insert(key.toStdString());
                }
            }
        }
        return Outgoing { mapping.recordOf(*object, name, keys, base), metadata, type };
    }

    // The server's record and ours, both new: the server's values where
    // both have one, ours where it has none, the union of memberships (the
    // server's when both name different pinboards), the later timestamp.
    CloudRecord mergeInsert(const CloudRecord& server, const CloudRecord& local)
    {
        CloudRecord merged = server;
        merged.clearChangedKeys();
        for (const auto& [key, value] : local.fields()) {
            const CloudFieldValue* theirs = server.value(key);
            // The server's asset files are gone once its answer returned;
            // keys not sent keep its value.
            if (theirs && std::holds_alternative<Platform::CloudAssetFile>(*theirs))
                continue;
            if (!theirs) {
                merged.set(key, value);
            } else if (key == "timestamp") {
                const auto* mine = std::get_if<Platform::CloudTimestamp>(&value);
                const auto* other = std::get_if<Platform::CloudTimestamp>(theirs);
                if (mine && other && mine->milliseconds > other->milliseconds)
                    merged.set(key, value);
            } else if (key == "lists") {
                const auto* mine = std::get_if<Platform::CloudReferenceList>(&value);
                const auto* other = std::get_if<Platform::CloudReferenceList>(theirs);
                if (!mine || !other)
                    continue;
                auto pinboards = [](const Platform::CloudReferenceList& list) {
                    std::set<QString> names;
                    for (const auto& one : list)
                        if (one.recordID.name != QLatin1String(PasteboardHistory::kIdentifier))
                            names.insert(one.recordID.name);
                    return names;
                };
                const auto myBoards = pinboards(*mine);
                const auto theirBoards = pinboards(*other);
                Platform::CloudReferenceList combined = *other;
                for (const auto& one : *mine) {
                    const bool isBoard = myBoards.contains(one.recordID.name);
                    if (isBoard && !theirBoards.empty() && theirBoards != myBoards)
                        continue;
                    if (std::find(combined.begin(), combined.end(), one) == combined.end())
                        combined.push_back(one);
                }
                merged.set(key, combined);
            }
        }
        return merged;
    }

    CloudRecord freshCopy(const CloudRecord& record)
    {
        CloudRecord fresh(record.recordType(), record.recordID());
        for (const auto& [key, value] : record.fields())
            fresh.set(key, value);
        return fresh;
    }

    Status uploadChunk(std::vector<Outgoing> saves, std::vector<std::pair<CloudRecordID, ManagedObject*>> deletes,
        const Platform::CancelToken& cancel)
    {
        std::optional<CloudError> lastError;
        for (int attempt = 0; attempt < kMaximumAttempts; ++attempt) {
            if (cancel.isCancelled())
                return Platform::Error { CloudErrorCode::OperationCancelled, "cancelled" };
            std::vector<CloudRecord> records;
            for (const auto& one : saves)
                records.push_back(one.record);
            std::vector<CloudRecordID> ids;
            for (const auto& one : deletes)
                ids.push_back(one.first);
            auto result = database->modifyRecords(records, ids, {}, cancel);
            if (!result.error) {
                for (const CloudRecord& saved : result.saved) {
                    auto sent = std::find_if(saves.begin(), saves.end(),
                        [&](const Outgoing& one) { return one.record.recordID() == saved.recordID(); });
                    if (sent == saves.end())
                        continue;
                    if (sent->applyAfterSave)
                        processor.applyRecord(IncomingRecord { saved, {} }, true);
                    sent->metadata->setValue("cloudKitMetadata", saved.encodeSystemFields());
                    if (ManagedObject* change = sent->metadata->object("change"))
                        store.context().deleteObject(*change);
                }
                for (const auto& [id, metadata] : deletes)
                    if (!metadata->isDeleted())
                        store.context().deleteObject(*metadata);
                return store.save();
            }
            lastError = result.error;
            const CloudError& error = *result.error;
            if (error.code == CloudErrorCode::LimitExceeded && saves.size() + deletes.size() > 1) {
                const std::size_t half = (saves.size() + deletes.size()) / 2;
                std::vector<Outgoing> firstSaves, secondSaves;
                std::vector<std::pair<CloudRecordID, ManagedObject*>> firstDeletes, secondDeletes;
                std::size_t index = 0;
                for (auto& one : saves)
                    (index++ < half ? firstSaves : secondSaves).push_back(std::move(one));
                for (auto& one : deletes)
                    (index++ < half ? firstDeletes : secondDeletes).push_back(std::move(one));
                TOLVAN_TRY(uploadChunk(std::move(firstSaves), std::move(firstDeletes), cancel));
                return uploadChunk(std::move(secondSaves), std::move(secondDeletes), cancel);
            }
            if (error.code != CloudErrorCode::PartialFailure)
                return cloudFailure(error);
            for (const auto& item : error.partialErrors) {
                auto sent = std::find_if(saves.begin(), saves.end(),
                    [&](const Outgoing& one) { return one.record.recordID() == item.item; });
                auto deleted = std::find_if(deletes.begin(), deletes.end(),
                    [&](const auto& one) { return one.first == item.item; });
                switch (item.error.code) {
                case CloudErrorCode::BatchRequestFailed:
                    break;
                case CloudErrorCode::ServerRecordChanged:
                    if (sent != saves.end() && item.error.serverRecord) {
                        CloudRecord server = *item.error.serverRecord;
                        if (sent->record.changeTag().isEmpty()) {
                            sent->record = mergeInsert(server, sent->record);
                        } else {
                            server.clearChangedKeys();
                            for (const QString& key : sent->record.changedKeys()) {
                                if (const CloudFieldValue* mine = sent->record.value(key))
                                    server.set(key, *mine);
                                else
                                    server.remove(key);
                            }
                            sent->record = server;
                        }
                        sent->applyAfterSave = true;
                    } else if (deleted != deletes.end()) {
                        deletes.erase(deleted);
                    }
                    break;
                case CloudErrorCode::UnknownItem:
                    if (sent != saves.end()) {
                        // Deleted elsewhere: the later write brings it back.
                        ManagedObject* object = changeLog.objectForMetadata(*sent->metadata);
                        sent->record = object ? mapping.recordOf(*object, sent->record.recordID().name, RecordMapping::keysOf(*object), std::nullopt)
                                              : freshCopy(sent->record);
                    } else if (deleted != deletes.end()) {
                        if (!deleted->second->isDeleted())
                            store.context().deleteObject(*deleted->second);
                        deletes.erase(deleted);
                    }
                    break;
                case CloudErrorCode::ZoneNotFound:
                case CloudErrorCode::UserDeletedZone:
                    return cloudFailure(item.error);
                default:
                    return cloudFailure(error);
                }
            }
            if (saves.empty() && deletes.empty())
                return store.save();
        }
        // Still failing after the retries: the last answer is the run's error.
        return cloudFailure(*lastError);
    }

    // Once a request has ended its archives are of no more use.
    Status send(std::vector<Outgoing> saves, std::vector<std::pair<CloudRecordID, ManagedObject*>> deletes,
        const Platform::CancelToken& cancel)
    {
        Status sent = uploadChunk(std::move(saves), std::move(deletes), cancel);
        if (assetFolder)
            assetFolder->clear();
        return sent;
    }

    // Records are built one request at a time: building one packs its
    // assets, and those of a whole history would fill the asset folder.
    Status upload(const Platform::CancelToken& cancel)
    {
        std::vector<std::pair<ManagedObject*, int>> saves; // changes by their record type's rank
        std::vector<std::pair<CloudRecordID, ManagedObject*>> deletes;
        for (ManagedObject* change : store.fetchAll("ObjectChange")) {
            ManagedObject* metadata = change->object("metadata");
            if (!metadata) {
                store.context().deleteObject(*change);
                continue;
            }
            const auto type = ChangeLog::ChangeType(change->integerValue("changeType").value_or(ChangeLog::Update));
            if (type == ChangeLog::Delete) {
                deletes.push_back({ CloudRecordID { metadata->stringValue("cloudKitRecordName").value_or(QString()), kZoneName },
                    metadata });
                continue;
            }
            if (ManagedObject* object = changeLog.objectForMetadata(*metadata))
                saves.push_back({ change, recordTypeRank(QString::fromStdString(object->entity().name())) });
            else
                store.context().deleteObject(*change);
        }
        std::stable_sort(saves.begin(), saves.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        auto next = saves.begin();
        for (std::size_t size : uploadRequestSizes(saves.size(), std::size_t(maxPerRequest))) {
            std::vector<Outgoing> request;
            for (const auto end = next + std::ptrdiff_t(size); next != end; ++next) {
                if (auto outgoing = outgoingFor(*next->first))
                    request.push_back(std::move(*outgoing));
                else
                    store.context().deleteObject(*next->first);
            }
            if (!request.empty())
                TOLVAN_TRY(send(std::move(request), {}, cancel));
        }
        auto nextDelete = deletes.begin();
        for (std::size_t size : uploadRequestSizes(deletes.size(), std::size_t(maxPerRequest))) {
            std::vector<std::pair<CloudRecordID, ManagedObject*>> request(nextDelete, nextDelete + std::ptrdiff_t(size));
            nextDelete += std::ptrdiff_t(size);
            TOLVAN_TRY(send({}, std::move(request), cancel));
        }
        return store.save();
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
    d->maxPerRequest = m_maxPerRequest;
    Status status = onContext(*d, [&]() -> Status {
        TOLVAN_TRY(d->upload(cancel));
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

void SyncEngine::setAssetFolder(SyncAssetFolder* folder) { d->assetFolder = folder; }

Status SyncEngine::clearBookkeeping()
{
    return onContext(*d, [&] { return d->changeLog.clearBookkeeping(); });
}

} // namespace TolvanCore::Sync
