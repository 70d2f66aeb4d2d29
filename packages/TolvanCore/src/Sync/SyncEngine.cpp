#include <TolvanCore/Sync/SyncEngine.h>

#include "Sync/ChangeLog.h"
#include "Sync/CloudFailure.h"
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

// A fetched record with its assets already unpacked: the asset files last
// only while the fetch's callback runs.
struct IncomingRecord {
    CloudRecord record;
    std::map<QString, QByteArray> assets;
};

struct SyncEngine::Impl {
    std::shared_ptr<Platform::CloudDatabase> database;
    std::shared_ptr<UnsentKeys> unsentKeys;
    SyncStore store;
    ChangeLog changeLog { store };
    WaitingReferences waiting { store, changeLog };
    RecordMapping mapping { waiting };
    // Lists applied in the current batch with the position their record
    // gave: the store moves one that clashes as it saves, and that move is
    // ours to upload, so every machine ends with one order.
    std::vector<std::pair<ManagedObject*, qint64>> appliedOrders;
    // Content records the current record replaced, deleted once its object
    // passed its checks.
    std::vector<ManagedObject*> replacedContent;
    // The references of the current record whose target the store does not
    // hold, by key: written as waiting references once its object passed
    // its checks, so a skipped record leaves the old ones as they were.
    std::map<std::string, std::vector<QString>> unresolved;
    // The current run's asset folder, emptied after each request.
    SyncAssetFolder* assetFolder { nullptr };
    int maxPerRequest { 400 };

    Impl(Platform::PersistentContainer& container, std::shared_ptr<Platform::CloudDatabase> db,
        std::shared_ptr<UnsentKeys> keys)
        : database(std::move(db))
        , unsentKeys(std::move(keys))
        , store(container)
    {
        store.setSettling([this](const Status& saved) {
            waiting.forget();
            changeLog.settleBatch(saved);
            if (!saved) {
                appliedOrders.clear();
                return;
            }
            auto orders = std::move(appliedOrders);
            appliedOrders.clear();
            for (auto& [list, position] : orders) {
                if (list->isDeleted() || list->integerValue("displayOrder").value_or(0) == position)
                    continue;
                if (ManagedObject* metadata = changeLog.metadataForURI(list->objectID().uriRepresentation().toString()))
                    changeLog.noteChange(*metadata, ChangeLog::Update, { "displayOrder" });
            }
        });
    }

    // Sets one attribute from a field after checking the field's kind
    // against the attribute's type; a mismatch is skipped and logged.
    void applyField(ManagedObject& object, const std::string& key, const CloudFieldValue* field,
        const IncomingRecord& incoming)
    {
        const QString fieldName = QString::fromStdString(key);
        auto* syncable = dynamic_cast<SyncableManagedObject*>(&object);
        if (key == "lists") {
            const auto* references = field ? std::get_if<Platform::CloudReferenceList>(field) : nullptr;
            if (field && !references)
                return skip(key, "reference list");
            std::vector<ManagedObject*> wanted;
            std::vector<QString>& missing = unresolved[key];
            if (references) {
                for (const auto& reference : *references) {
                    if (ManagedObject* list = changeLog.findTarget(key, reference.recordID.name))
                        wanted.push_back(list);
                    else
                        missing.push_back(reference.recordID.name);
                }
            }
            for (ManagedObject* list : object.objects("lists"))
                if (std::find(wanted.begin(), wanted.end(), list) == wanted.end())
                    object.removeObject("lists", *list);
            for (ManagedObject* list : wanted)
                if (!object.containsObject("lists", *list))
                    object.addObject("lists", *list);
            return;
        }
        if (key == "sourceApplication") {
            const auto* reference = field ? std::get_if<Platform::CloudRecordReference>(field) : nullptr;
            if (field && !reference)
                return skip(key, "reference");
            ManagedObject* application = reference ? changeLog.findTarget(key, reference->recordID.name) : nullptr;
            unresolved[key] = application || !reference ? std::vector<QString> {}
                                                        : std::vector<QString> { reference->recordID.name };
            if (object.object(key) != application)
                object.setObject(key, application);
            return;
        }
        if (key == "data") {
            auto asset = incoming.assets.find(fieldName);
            auto* item = dynamic_cast<Snippet*>(&object);
            if (asset == incoming.assets.end() || !item)
                return;
            SnippetData* current = item->data();
            if (current && current->rawPasteboardItems().value_or(QByteArray()) == asset->second)
                return;
            // Deleted once the object passed its checks: one that fails
            // gets it back.
            if (current)
                replacedContent.push_back(current);
            SnippetData* replacement = SnippetData::create(store.context());
            item->setData(replacement);
            replacement->setRawPasteboardItems(asset->second);
            return;
        }
        const Platform::AttributeDescription* attribute = object.entity().attribute(key);
        if (!attribute || !syncable)
            return;
        if (!field) {
            if (!incoming.assets.contains(fieldName))
                syncable->setCloudKitValue(std::nullopt, key);
            return;
        }
        using Type = Platform::AttributeType;
        std::optional<CloudValue> value;
        switch (attribute->type) {
        case Type::String:
            if (const auto* text = std::get_if<QString>(field))
                value = CloudValue(*text);
            break;
        case Type::Integer64:
            if (const auto* number = std::get_if<std::int64_t>(field))
                value = CloudValue(qint64(*number));
            break;
        case Type::Double:
            if (const auto* number = std::get_if<double>(field))
                value = CloudValue(*number);
            break;
        case Type::Boolean:
            if (const auto* number = std::get_if<std::int64_t>(field); number && (*number == 0 || *number == 1))
                value = CloudValue(*number == 1);
            break;
        case Type::Date:
            if (const auto* date = std::get_if<Platform::CloudTimestamp>(field))
                value = CloudValue(Platform::Timestamp(std::chrono::milliseconds(date->milliseconds)));
            break;
        case Type::URI:
            if (const auto* text = std::get_if<QString>(field); text && QUrl(*text).isValid())
                value = CloudValue(QUrl(*text));
            break;
        case Type::Binary:
        case Type::Transformable:
            if (const auto* bytes = std::get_if<QByteArray>(field))
                value = CloudValue(*bytes);
            break;
        default:
            break;
        }
        if (!value)
            return skip(key, "value of the wrong kind");
        syncable->setCloudKitValue(value, key);
    }

    void applyAsset(ManagedObject& object, const std::string& key, const QByteArray& bytes)
    {
        if (key == "data")
            return;
        const Platform::AttributeDescription* attribute = object.entity().attribute(key);
        if (attribute && attribute->type == Platform::AttributeType::Binary)
            object.setValue(key, bytes);
    }

    void skip(const std::string& key, const char* what)
    {
        store.logger()->error("Skipped field " + key + ": " + what);
    }

    std::set<std::string> pendingKeys(ManagedObject* metadata, const QString& uri)
    {
        std::set<std::string> keys = unsentKeys ? unsentKeys->keysOf(uri) : std::set<std::string> {};
        if (ManagedObject* change = metadata ? metadata->object("change") : nullptr) {
            const auto type = ChangeLog::ChangeType(change->integerValue("changeType").value_or(ChangeLog::Update));
            if (type == ChangeLog::Update)
                for (const QString& key : ChangeLog::splitKeys(change->stringValue("changedProperties")))
                    keys.insert(key.toStdString());
        }
        return keys;
    }

    // The synced values of a stored object before a record is applied to
    // it, to put back when the object then fails its checks.
    struct Snapshot {
        std::vector<std::pair<std::string, Platform::Value>> attributes;
        std::vector<std::pair<std::string, ManagedObject*>> toOne;
        std::vector<std::pair<std::string, std::vector<ManagedObject*>>> toMany;
    };

    Snapshot snapshotOf(ManagedObject& object)
    {
        Snapshot snapshot;
        for (const std::string& key : RecordMapping::keysOf(object)) {
            if (object.entity().attribute(key))
                snapshot.attributes.emplace_back(key, object.value(key));
            else if (const auto* relationship = object.entity().relationship(key); relationship && relationship->isToMany)
                snapshot.toMany.emplace_back(key, object.objects(key));
            else if (relationship)
                snapshot.toOne.emplace_back(key, object.object(key));
        }
        return snapshot;
    }

    static void restore(ManagedObject& object, const Snapshot& snapshot)
    {
        for (const auto& [key, value] : snapshot.attributes)
            if (object.value(key) != value)
                object.setValue(key, value);
        for (const auto& [key, target] : snapshot.toOne)
            if (object.object(key) != target)
                object.setObject(key, target);
        for (const auto& [key, members] : snapshot.toMany) {
            for (ManagedObject* member : object.objects(key))
                if (std::find(members.begin(), members.end(), member) == members.end())
                    object.removeObject(key, *member);
            for (ManagedObject* member : members)
                if (!member->isDeleted() && !object.containsObject(key, *member))
                    object.addObject(key, *member);
        }
    }

    // Runs the object's own checks before the batch is saved: one that
    // would fail the save loses this record's changes (what the record made
    // is deleted, a stored object gets its values back), so the rest of the
    // batch and its token are saved. Logged by record name and type only.
    bool passesChecks(ManagedObject& object, bool isNew, const QString& name, const QString& type,
        const std::set<ManagedObject*>& insertedBefore, const std::optional<Snapshot>& snapshot)
    {
        const Status checked = isNew ? object.validateForInsert() : object.validateForUpdate();
        if (checked) {
            for (ManagedObject* replaced : replacedContent)
                store.context().deleteObject(*replaced);
            replacedContent.clear();
            return true;
        }
        store.logger()->error("Skipped record " + name.toStdString() + " of type " + type.toStdString() + ": "
            + checked.error().message);
        if (snapshot)
            restore(object, *snapshot);
        replacedContent.clear();
        for (ManagedObject* made : store.context().insertedObjects())
            if (!insertedBefore.contains(made) && !made->isDeleted())
                store.context().deleteObject(*made);
        return false;
    }

    // Applies one record: found by its link, or by its natural key, or made.
    void applyRecord(const IncomingRecord& incoming, bool forceApply)
    {
        const CloudRecord& record = incoming.record;
        const QString type = record.recordType();
        if (!isSyncedRecordType(type)) {
            store.logger()->info("Skipped a record of an unknown type");
            return;
        }
        const QString& name = record.recordID().name;
        ManagedObject* metadata = changeLog.metadataForName(name);
        if (metadata && !forceApply && !record.changeTag().isEmpty()) {
            auto system = metadata->bytesValue("cloudKitMetadata");
            if (system) {
                auto linked = CloudRecord::fromSystemFields(*system);
                if (linked && linked->changeTag() == record.changeTag())
                    return; // our own save coming back
            }
        }
        ManagedObject* object = metadata ? changeLog.objectForMetadata(*metadata) : nullptr;
        if (!object && !isItemType(type)) {
            const char* key = type == "Application" ? "bundleIdentifier" : "identifier";
            auto found = store.fetchAll(type == "Application" ? "Application" : "SnippetList",
                Platform::Predicate::compare(key, Platform::ComparisonOperator::Equal, Platform::Value(name)));
            if (!found.empty())
                object = found.front();
        }
        if (object && QString::fromStdString(object->entity().name()) != type) {
            store.logger()->error("Skipped record " + name.toStdString() + " of type " + type.toStdString()
                + ": the store holds it as " + object->entity().name());
            return;
        }
        unresolved.clear();
        const std::vector<ManagedObject*> inserted = store.context().insertedObjects();
        const std::set<ManagedObject*> insertedBefore(inserted.begin(), inserted.end());
        const bool isNew = !object || object->objectID().isTemporary();
        std::optional<Snapshot> snapshot;
        if (object)
            snapshot = snapshotOf(*object);
        if (!object) {
            object = store.context().insertNewObject(type.toStdString());
            if (type == "Application")
                object->setValue("bundleIdentifier", name);
            else if (!isItemType(type))
                object->setValue("identifier", name);
        }
        const QString uri = object->objectID().isTemporary() ? QString() : object->objectID().uriRepresentation().toString();
        const std::set<std::string> unsent = forceApply ? std::set<std::string> {} : pendingKeys(metadata, uri);
        for (const std::string& key : RecordMapping::keysOf(*object)) {
            if (unsent.contains(key))
                continue;
            const QString field = QString::fromStdString(key);
            if (auto asset = incoming.assets.find(field); asset != incoming.assets.end())
                applyAsset(*object, key, asset->second);
            else if (const CloudFieldValue* value = record.value(field);
                     value && std::holds_alternative<Platform::CloudAssetFile>(*value))
                continue; // a file of our own upload: the store holds its bytes
            applyField(*object, key, record.value(field), incoming);
        }
        if (!passesChecks(*object, isNew, name, type, insertedBefore, snapshot)) {
            unresolved.clear();
            return;
        }
        for (const auto& [key, targets] : std::exchange(unresolved, {}))
            waiting.replaceWaiting(name, key, targets);
        if (!metadata)
            metadata = changeLog.makeMetadata(*object, name);
        if (!isItemType(type) && type != "Application")
            appliedOrders.push_back({ object, object->integerValue("displayOrder").value_or(0) });
        changeLog.holdBatchObject(name, object, metadata);
        metadata->setValue("cloudKitMetadata", record.encodeSystemFields());
    }

    // The deleted record's own waiting references go with it, and so do
    // those waiting for it: it will not come.
    void applyDeletion(const CloudRecordID& id)
    {
        waiting.dropWaiting(id.name);
        waiting.dropWaitingFor(id.name);
        ManagedObject* metadata = changeLog.metadataForName(id.name);
        if (!metadata)
            return;
        if (ManagedObject* object = changeLog.objectForMetadata(*metadata))
            store.context().deleteObject(*object);
        store.context().deleteObject(*metadata);
    }

    ManagedObject* syncedOwner(const Platform::ObjectID& id, std::set<std::string>& keys)
    {
        auto object = store.context().existingObject(id);
        if (!object)
            return nullptr;
        if ((*object)->entity().name() == "SnippetData") {
            auto* data = dynamic_cast<SnippetData*>(*object);
            ManagedObject* owner = data ? data->object("snippet") : nullptr;
            keys = { "data" };
            return owner;
        }
        if (!isSyncedRecordType(QString::fromStdString((*object)->entity().name())))
            return nullptr;
        return *object;
    }

    void trackInsert(ManagedObject& object)
    {
        const QString uri = object.objectID().uriRepresentation().toString();
        ManagedObject* metadata = changeLog.metadataForURI(uri);
        const QString name = mapping.recordNameOf(object);
        if (name.isEmpty()) {
            mapping.reportNameless(object);
            return;
        }
        if (!metadata) {
            // Another object under the same record name (the same content
            // copied again after a delete) takes the link over.
            if (ManagedObject* other = changeLog.metadataForName(name)) {
                other->setValue("objectURI", uri);
                changeLog.noteChange(*other, ChangeLog::Insert, RecordMapping::keysOf(object));
                return;
            }
            metadata = changeLog.makeMetadata(object, name);
        }
        changeLog.noteChange(*metadata, ChangeLog::Insert, RecordMapping::keysOf(object));
    }

    void noteSaved(const Platform::SavedChanges& changes)
    {
        for (const auto& id : changes.inserted) {
            std::set<std::string> keys;
            if (ManagedObject* object = syncedOwner(id, keys); object && keys.empty())
                trackInsert(*object);
        }
        for (const auto& id : changes.updated) {
            std::set<std::string> keys;
            ManagedObject* object = syncedOwner(id, keys);
            if (!object)
                continue;
            if (keys.empty()) {
                auto changed = changes.changedKeys.find(id);
                if (changed != changes.changedKeys.end())
                    for (const auto& key : changed->second)
                        if (RecordMapping::keysOf(*object).contains(key))
                            keys.insert(key);
            }
            if (keys.empty())
                continue;
            ManagedObject* metadata = changeLog.metadataForURI(object->objectID().uriRepresentation().toString());
            if (!metadata) {
                trackInsert(*object);
                continue;
            }
            changeLog.noteChange(*metadata, ChangeLog::Update, keys);
        }
        for (const auto& id : changes.deleted) {
            if (!isSyncedRecordType(QString::fromStdString(id.entity().name())))
                continue;
            if (ManagedObject* metadata = changeLog.metadataForURI(id.uriRepresentation().toString())) {
                waiting.dropWaiting(metadata->stringValue("cloudKitRecordName").value_or(QString()));
                changeLog.noteChange(*metadata, ChangeLog::Delete, {});
            }
        }
    }

    // Links read once up front: a fetch per object would scan every link
    // made so far in this same save.
    Status importAll()
    {
        std::set<QString> linkedURIs;
        std::set<QString> linkedNames;
        for (ManagedObject* metadata : store.fetchAll("ObjectMetadata")) {
            linkedURIs.insert(metadata->stringValue("objectURI").value_or(QString()));
            linkedNames.insert(metadata->stringValue("cloudKitRecordName").value_or(QString()));
        }
        for (const QString& type : syncedTypesInOrder()) {
            Platform::FetchRequest request(type.toStdString());
            request.includesSubentities = false;
            auto objects = store.context().fetch(request);
            if (!objects)
                return objects.error();
            for (ManagedObject* object : *objects) {
                const QString uri = object->objectID().uriRepresentation().toString();
                if (linkedURIs.contains(uri))
                    continue;
                const QString name = mapping.recordNameOf(*object);
                if (name.isEmpty()) {
                    mapping.reportNameless(*object);
                    continue;
                }
                // Two objects under one name (the same content twice) share
                // one record; the first keeps the link.
                if (linkedNames.contains(name))
                    continue;
                changeLog.noteChange(*changeLog.makeMetadata(*object, name), ChangeLog::Insert, RecordMapping::keysOf(*object));
                linkedURIs.insert(uri);
                linkedNames.insert(name);
            }
        }
        return store.save();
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
                        applyRecord(IncomingRecord { saved, {} }, true);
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
            applyRecord(one, false);
        for (const auto& id : deleted)
            applyDeletion(id);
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
            d->noteSaved(changes);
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
    return onContext(*d, [&] { return d->importAll(); });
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
