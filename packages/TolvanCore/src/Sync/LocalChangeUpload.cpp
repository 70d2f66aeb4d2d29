// The change log sent to the cloud, request by request. Runs on the sync's
// worker, inside perform blocks of the sync's context; each request blocks.

#include "Sync/LocalChangeUpload.h"

#include "Sync/ChangeProcessor.h"
#include "Sync/CloudFailure.h"
#include "Sync/RecordMapping.h"
#include "Sync/SyncStore.h"
#include "Sync/UploadRequestSizes.h"

#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Sync/SyncAssetFolder.h>
#include <TolvanCore/Sync/SyncEngine.h>

#include <Platform/CloudError.h>
#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>

#include <QLatin1String>

#include <algorithm>
#include <set>

namespace TolvanCore::Sync {

using Platform::CloudError;
using Platform::CloudErrorCode;
using Platform::CloudFieldValue;
using Platform::CloudRecord;
using Platform::CloudRecordID;
using Platform::ManagedObject;
using Platform::Status;

namespace {

// Sends the logged changes to the cloud and clears each from the log once the server has taken it.
// The log is sorted into saves and deletes, cut into requests, and each request is repeated with
// corrected contents until it succeeds, fails for good or runs out of attempts. Conflicts are
// settled here by merging with the server's record, and the merged result then goes through the
// ChangeProcessor into the store. The store is saved after each successful request, so an upload
// that stops midway keeps what it has achieved.
constexpr int kMaximumAttempts = 6;

} // namespace

LocalChangeUpload::LocalChangeUpload(std::shared_ptr<Platform::CloudDatabase> database, SyncStore& store,
    ChangeLog& changeLog, RecordMapping& mapping, ChangeProcessor& processor)
    : m_database(std::move(database))
    , m_store(store)
    , m_changeLog(changeLog)
    , m_mapping(mapping)
    , m_processor(processor)
{
}

// Records are built one request at a time: building one packs its
// assets, and those of a whole history would fill the asset folder.
Status LocalChangeUpload::upload(const Platform::CancelToken& cancel)
{
    std::vector<std::pair<ManagedObject*, int>> saves; // changes by their record type's rank
    std::vector<std::pair<CloudRecordID, ManagedObject*>> deletes;
    for (ManagedObject* change : m_store.fetchAll("ObjectChange")) {
        ManagedObject* metadata = change->object("metadata");
        // A change without its link names no record, so it is dropped from the log.
        if (!metadata) {
            m_store.context().deleteObject(*change);
            continue;
        }
        const auto type = ChangeLog::ChangeType(change->integerValue("changeType").value_or(ChangeLog::Update));
        // Deletes are taken before the object is looked up, since theirs is normally gone; the
        // link alone supplies the record name.
        if (type == ChangeLog::Delete) {
            deletes.push_back(
                { CloudRecordID { metadata->stringValue("cloudKitRecordName").value_or(QString()), SyncEngine::kZoneName },
                    metadata });
            continue;
        }
        if (ManagedObject* object = m_changeLog.objectForMetadata(*metadata))
            saves.push_back({ change, recordTypeRank(QString::fromStdString(object->entity().name())) });
        else
            m_store.context().deleteObject(*change);
    }
    // Records of a lower rank are sent first, and a stable sort keeps the fetched order within one
    // rank.
    std::stable_sort(saves.begin(), saves.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    auto next = saves.begin();
    // The sizes must not add up to more than the number of saves, because the loop below moves on
    // without testing for the end.
    for (std::size_t size : uploadRequestSizes(saves.size(), std::size_t(m_maxPerRequest))) {
        std::vector<Outgoing> request;
        for (const auto end = next + std::ptrdiff_t(size); next != end; ++next) {
            if (auto outgoing = outgoingFor(*next->first))
                request.push_back(std::move(*outgoing));
            else
                m_store.context().deleteObject(*next->first);
        }
        if (!request.empty())
            TOLVAN_TRY(send(std::move(request), {}, cancel));
    }
    // Deletes go out in requests of their own, after the saves.
    auto nextDelete = deletes.begin();
    for (std::size_t size : uploadRequestSizes(deletes.size(), std::size_t(m_maxPerRequest))) {
        std::vector<std::pair<CloudRecordID, ManagedObject*>> request(nextDelete, nextDelete + std::ptrdiff_t(size));
        nextDelete += std::ptrdiff_t(size);
        TOLVAN_TRY(send({}, std::move(request), cancel));
    }
    // Stores the removal of dropped changes also when no request was sent.
    return m_store.save();
}

// Once a request has ended its archives are of no more use.
Status LocalChangeUpload::send(std::vector<Outgoing> saves, Deletes deletes,
    const Platform::CancelToken& cancel)
{
    // uploadChunk halves a request by calling itself, not this method. The archives of the second
    // half therefore still exist when the first half is done.
    Status sent = uploadChunk(std::move(saves), std::move(deletes), cancel);
    if (m_assetFolder)
        m_assetFolder->clear();
    return sent;
}

// Owns its two lists and edits them between attempts: conflicting records are replaced and settled
// deletes erased, so each attempt sends the current state. Errors other than a partial failure or
// an oversized request end it at once.
Status LocalChangeUpload::uploadChunk(std::vector<Outgoing> saves, Deletes deletes,
    const Platform::CancelToken& cancel)
{
    std::optional<CloudError> lastError;
    // The count holds for one chunk; each half of a split request starts again from zero.
    for (int attempt = 0; attempt < kMaximumAttempts; ++attempt) {
        if (cancel.isCancelled())
            return Platform::Error { CloudErrorCode::OperationCancelled, "cancelled" };
        std::vector<CloudRecord> records;
        for (const auto& one : saves)
            records.push_back(one.record);
        std::vector<CloudRecordID> ids;
        for (const auto& one : deletes)
            ids.push_back(one.first);
        auto result = m_database->modifyRecords(records, ids, {}, cancel);
        if (!result.error) {
            for (const CloudRecord& saved : result.saved) {
                // The answer is matched by record ID, not by position, and a record that was not
                // sent is ignored.
                auto sent = std::find_if(saves.begin(), saves.end(),
                    [&](const Outgoing& one) { return one.record.recordID() == saved.recordID(); });
                if (sent == saves.end())
                    continue;
                // A merged record holds server values that the store lacks. They are applied
                // before the change is deleted, and forced, as that still pending change would
                // otherwise shield its keys.
                if (sent->applyAfterSave)
                    m_processor.applyRecord(IncomingRecord { saved, {} }, true);
                // Written for unmerged records too, so that applyRecord recognizes this version by
                // its tag when a later download brings it back.
                sent->metadata->setValue("cloudKitMetadata", saved.encodeSystemFields());
                if (ManagedObject* change = sent->metadata->object("change"))
                    m_store.context().deleteObject(*change);
            }
            // With the record gone from the cloud, its link has no further use.
            for (const auto& [id, metadata] : deletes)
                if (!metadata->isDeleted())
                    m_store.context().deleteObject(*metadata);
            return m_store.save();
        }
        lastError = result.error;
        const CloudError& error = *result.error;
        // Counts saves and deletes together: with 3 saves and 2 deletes half is 2, so the first
        // request takes 2 saves and the second the third save and both deletes. A single item
        // cannot be split and falls through to the error return.
        if (error.code == CloudErrorCode::LimitExceeded && saves.size() + deletes.size() > 1) {
            const std::size_t half = (saves.size() + deletes.size()) / 2;
            std::vector<Outgoing> firstSaves, secondSaves;
            std::vector<std::pair<CloudRecordID, ManagedObject*>> firstDeletes, secondDeletes;
            std::size_t index = 0;
            for (auto& one : saves)
                (index++ < half ? firstSaves : secondSaves).push_back(std::move(one));
            for (auto& one : deletes)
                (index++ < half ? firstDeletes : secondDeletes).push_back(std::move(one));
            // The second half is sent only after the first has succeeded.
            TOLVAN_TRY(uploadChunk(std::move(firstSaves), std::move(firstDeletes), cancel));
            return uploadChunk(std::move(secondSaves), std::move(secondDeletes), cancel);
        }
        if (error.code != CloudErrorCode::PartialFailure)
            return cloudFailure(error);
        for (const auto& item : error.partialErrors) {
            // Looked up anew for each item, since erasing a delete below invalidates iterators
            // into that list.
            auto sent = std::find_if(saves.begin(), saves.end(),
                [&](const Outgoing& one) { return one.record.recordID() == item.item; });
            auto deleted = std::find_if(deletes.begin(), deletes.end(),
                [&](const auto& one) { return one.first == item.item; });
            switch (item.error.code) {
            // This item failed only because another did; it stays unchanged for the next attempt.
            case CloudErrorCode::BatchRequestFailed:
                break;
            case CloudErrorCode::ServerRecordChanged:
                if (sent != saves.end() && item.error.serverRecord) {
                    CloudRecord server = *item.error.serverRecord;
                    // Without a change tag ours was sent as a new record, and both sides have full
                    // values to merge. With a tag it was an update, and just the keys we changed
                    // are laid over the server's copy.
                    if (sent->record.changeTag().isEmpty()) {
                        sent->record = mergeInsert(server, sent->record);
                    } else {
                        // Leaves only our keys marked as changed. If the server has a new
                        // displayOrder and we changed timestamp, the next attempt sends timestamp
                        // and keeps the server's displayOrder.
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
                    ManagedObject* object = m_changeLog.objectForMetadata(*sent->metadata);
                    // Built from all keys and without a base, because an update's few keys would
                    // not make a whole record. If the object is gone as well, the fields already
                    // at hand are sent as a new record.
                    sent->record = object ? m_mapping.recordOf(*object, sent->record.recordID().name,
                                                RecordMapping::keysOf(*object), std::nullopt)
                                          : freshCopy(sent->record);
                } else if (deleted != deletes.end()) {
                    // The record is already gone, which is what the delete wanted, so it counts as
                    // done and its link goes too.
                    if (!deleted->second->isDeleted())
                        m_store.context().deleteObject(*deleted->second);
                    deletes.erase(deleted);
                }
                break;
            case CloudErrorCode::ZoneNotFound:
            case CloudErrorCode::UserDeletedZone:
                // Answers with the item's own error, so the caller sees the zone's code and not
                // that of the partial failure.
                return cloudFailure(item.error);
            default:
                return cloudFailure(error);
            }
        }
        // Happens when the answers settled every remaining delete; what they changed in the store
        // still has to be saved.
        if (saves.empty() && deletes.empty())
            return m_store.save();
    }
    // Still failing after the retries: the last answer is the run's error.
    return cloudFailure(*lastError);
}

// Builds what is sent for one logged change. Empty if the link or its object is gone, upon which
// upload drops the change.
std::optional<LocalChangeUpload::Outgoing> LocalChangeUpload::outgoingFor(ManagedObject& change)
{
    ManagedObject* metadata = change.object("metadata");
    if (!metadata)
        return std::nullopt;
    const auto type = ChangeLog::ChangeType(change.integerValue("changeType").value_or(ChangeLog::Update));
    const QString name = metadata->stringValue("cloudKitRecordName").value_or(QString());
    ManagedObject* object = m_changeLog.objectForMetadata(*metadata);
    if (!object)
        return std::nullopt;
    std::optional<CloudRecord> base;
    // All synced keys are the default, used for inserts and for updates whose system fields are
    // missing or unreadable. The list is narrowed to the changed keys only when there is a base
    // record to put them on.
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
    return Outgoing { m_mapping.recordOf(*object, name, keys, base), metadata, type };
}

// The server's record and ours, both new: the server's values where
// both have one, ours where it has none, the union of memberships (the
// server's when both name different pinboards), the later timestamp.
CloudRecord LocalChangeUpload::mergeInsert(const CloudRecord& server, const CloudRecord& local)
{
    // Starting from the server's record keeps its change tag, which the next attempt needs to be
    // accepted. With the changed keys cleared, just the keys set below are sent.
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
            // On equal timestamps, or if either is of another kind, the server's value stays.
            const auto* mine = std::get_if<Platform::CloudTimestamp>(&value);
            const auto* other = std::get_if<Platform::CloudTimestamp>(theirs);
            if (mine && other && mine->milliseconds > other->milliseconds)
                merged.set(key, value);
        } else if (key == "lists") {
            const auto* mine = std::get_if<Platform::CloudReferenceList>(&value);
            const auto* other = std::get_if<Platform::CloudReferenceList>(theirs);
            if (!mine || !other)
                continue;
            // Names of the lists other than the history, which does not count when the two sides'
            // pinboards are compared.
            auto pinboards = [](const Platform::CloudReferenceList& list) {
                std::set<QString> names;
                for (const auto& one : list)
                    if (one.recordID.name != QLatin1String(PasteboardHistory::kIdentifier))
                        names.insert(one.recordID.name);
                return names;
            };
            const auto myBoards = pinboards(*mine);
            const auto theirBoards = pinboards(*other);
            // The server's memberships all stay and ours are added. With the history and A on our
            // side and B on the server's, the result is B and the history, as A clashes with B.
            // Had the server just the history, A would be added.
            Platform::CloudReferenceList combined = *other;
            for (const auto& one : *mine) {
                const bool isBoard = myBoards.contains(one.recordID.name);
                if (isBoard && !theirBoards.empty() && theirBoards != myBoards)
                    continue;
                // A membership both sides have is not listed twice.
                if (std::find(combined.begin(), combined.end(), one) == combined.end())
                    combined.push_back(one);
            }
            merged.set(key, combined);
        }
    }
    return merged;
}

// A record built from type and ID carries no system fields, hence no change tag, so the server
// takes it as new. Setting each field again marks it as changed and gets it sent.
CloudRecord LocalChangeUpload::freshCopy(const CloudRecord& record)
{
    CloudRecord fresh(record.recordType(), record.recordID());
    for (const auto& [key, value] : record.fields())
        fresh.set(key, value);
    return fresh;
}

} // namespace TolvanCore::Sync
