// Downloaded records and deletions applied to the store. Runs on the sync's
// worker, inside perform blocks of the sync's context.

#include "Sync/ChangeProcessor.h"

#include "Sync/ChangeLog.h"
#include "Sync/RecordMapping.h"
#include "Sync/SyncStore.h"
#include "Sync/WaitingReferences.h"

#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/Sync/SyncEngine.h>
#include <TolvanCore/SyncableManagedObject.h>

#include <Platform/AttributeDescription.h>
#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/Predicate.h>

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

namespace TolvanCore::Sync {

using Platform::CloudFieldValue;
using Platform::CloudRecord;
using Platform::CloudRecordID;
using Platform::ManagedObject;
using Platform::Status;

// Applies what a download brought, one record or deletion at a time, to managed objects in the
// sync's context. A record passes through finding or making its object, writing its fields, and
// validation; only after validation are its waiting references, link and system fields stored. The
// steps share three members: m_unresolved and m_replacedContent serve the record in hand, while
// m_appliedOrders grows over the batch. Nothing here saves the context, so the caller saves or
// rolls back and then hands the outcome to settleBatch. The upload also comes through here, to
// apply records that it merged with the server's.
ChangeProcessor::ChangeProcessor(SyncStore& store, ChangeLog& changeLog, WaitingReferences& waiting,
    std::shared_ptr<UnsentKeys> unsentKeys)
    : m_store(store)
    , m_changeLog(changeLog)
    , m_waiting(waiting)
    , m_unsentKeys(std::move(unsentKeys))
{
}

// Returning early leaves the store as it was for this record: the type, echo and entity tests all
// come before the first write. With forceApply, both the echo test and the protection of unsent
// keys are off, so the server's answer overwrites local values.
void ChangeProcessor::applyRecord(const IncomingRecord& incoming, bool forceApply)
{
    const CloudRecord& record = incoming.record;
    const QString type = record.recordType();
    if (!isSyncedRecordType(type)) {
        m_store.logger()->info("Skipped a record of an unknown type");
        return;
    }
    const QString& name = record.recordID().name;
    ManagedObject* metadata = m_changeLog.metadataForName(name);
    // The link keeps the system fields of the last version applied or uploaded. An equal change
    // tag therefore means this version is already in the store; a record without a tag cannot be
    // compared and is applied.
    if (metadata && !forceApply && !record.changeTag().isEmpty()) {
        auto system = metadata->bytesValue("cloudKitMetadata");
        if (system) {
            auto linked = CloudRecord::fromSystemFields(*system);
            if (linked && linked->changeTag() == record.changeTag())
                return; // our own save coming back
        }
    }
    ManagedObject* object = metadata ? m_changeLog.objectForMetadata(*metadata) : nullptr;
    // Applications and lists may exist here before they have a link, and their record name equals
    // their natural key, so they can be adopted instead of made twice. Items are matched by their
    // link alone.
    if (!object && !isItemType(type)) {
        const char* key = type == "Application" ? "bundleIdentifier" : "identifier";
        auto found = m_store.fetchAll(type == "Application" ? "Application" : "SnippetList",
            Platform::Predicate::compare(key, Platform::ComparisonOperator::Equal, Platform::Value(name)));
        if (!found.empty())
            object = found.front();
    }
    // A link or key can lead to an object of another entity. Writing this record's fields into it
    // would mix two types, so the record is dropped before anything changes.
    if (object && QString::fromStdString(object->entity().name()) != type) {
        m_store.logger()->error("Skipped record " + name.toStdString() + " of type " + type.toStdString()
            + ": the store holds it as " + object->entity().name());
        return;
    }
    m_unresolved.clear();
    // Objects that earlier records of the batch inserted are still unsaved. Remembering them lets
    // passesChecks delete just what this record made.
    const std::vector<ManagedObject*> inserted = m_store.context().insertedObjects();
    const std::set<ManagedObject*> insertedBefore(inserted.begin(), inserted.end());
    // An object with a temporary ID was inserted but not saved yet, so it still has to pass the
    // insert checks, even if an earlier record made it.
    const bool isNew = !object || object->objectID().isTemporary();
    std::optional<ObjectSnapshot> snapshot;
    // Taken before the first field is written; an object made below has no snapshot and is deleted
    // on failure instead.
    if (object)
        snapshot = ObjectSnapshot::of(*object);
    if (!object) {
        object = m_store.context().insertNewObject(type.toStdString());
        if (type == "Application")
            object->setValue("bundleIdentifier", name);
        else if (!isItemType(type))
            object->setValue("identifier", name);
    }
    // Unsent keys are looked up by permanent URI; an object that was never saved has none to look
    // up.
    const QString uri = object->objectID().isTemporary() ? QString() : object->objectID().uriRepresentation().toString();
    const std::set<std::string> unsent = forceApply ? std::set<std::string> {} : pendingKeys(metadata, uri);
    // Walks the object's synced keys, not the record's fields. A field the record lacks thus
    // reaches applyField as null and clears the value, while fields unknown to the mapping are
    // ignored.
    for (const std::string& key : RecordMapping::keysOf(*object)) {
        if (unsent.contains(key))
            continue;
        const QString field = QString::fromStdString(key);
        // An unpacked asset goes to applyAsset first and then on to applyField, which does the
        // work for "data" and leaves an attribute alone if its field is absent but its asset was
        // there.
        if (auto asset = incoming.assets.find(field); asset != incoming.assets.end())
            applyAsset(*object, key, asset->second);
        else if (const CloudFieldValue* value = record.value(field);
                 value && std::holds_alternative<Platform::CloudAssetFile>(*value))
            continue; // a file of our own upload: the store holds its bytes
        applyField(*object, key, record.value(field), incoming);
    }
    // A failed record must not leave its missing targets behind, or they would be written under
    // the next record's name.
    if (!passesChecks(*object, isNew, name, type, insertedBefore, snapshot)) {
        m_unresolved.clear();
        return;
    }
    // Keys whose targets were all found are passed too, with an empty list, so that references
    // waiting from an older version are replaced. Keys skipped as unsent have no entry and keep
    // theirs.
    for (const auto& [key, targets] : std::exchange(m_unresolved, {}))
        m_waiting.replaceWaiting(name, key, targets);
    // Made only now, so a record that failed its checks leaves no link behind.
    if (!metadata)
        metadata = m_changeLog.makeMetadata(*object, name);
    // What is left besides items and applications are lists. The position is noted before the
    // save, so that settleBatch can tell whether the save moved the list.
    if (!isItemType(type) && type != "Application")
        m_appliedOrders.push_back({ object, object->integerValue("displayOrder").value_or(0) });
    m_changeLog.holdBatchObject(name, object, metadata);
    // This is the tag that the echo test above compares with when the record comes again.
    metadata->setValue("cloudKitMetadata", record.encodeSystemFields());
}

// The deleted record's own waiting references go with it, and so do
// those waiting for it: it will not come.
void ChangeProcessor::applyDeletion(const CloudRecordID& id)
{
    m_waiting.dropWaiting(id.name);
    m_waiting.dropWaitingFor(id.name);
    ManagedObject* metadata = m_changeLog.metadataForName(id.name);
    if (!metadata)
        return;
    // The object is found through its link, so it has to be looked up before the link is deleted.
    // The link goes even if its object is already gone.
    if (ManagedObject* object = m_changeLog.objectForMetadata(*metadata))
        m_store.context().deleteObject(*object);
    m_store.context().deleteObject(*metadata);
}

// Must follow each batch's save or rollback. After a failure the noted pointers are dropped, as
// they may name objects the rollback removed.
void ChangeProcessor::settleBatch(const Status& saved)
{
    if (!saved) {
        m_appliedOrders.clear();
        return;
    }
    auto orders = std::move(m_appliedOrders);
    m_appliedOrders.clear();
    for (auto& [list, position] : orders) {
        // If the record gave position 3 and the list now stands at 4, an update of "displayOrder"
        // is logged; if it still stands at 3, nothing is.
        if (list->isDeleted() || list->integerValue("displayOrder").value_or(0) == position)
            continue;
        if (ManagedObject* metadata = m_changeLog.metadataForURI(list->objectID().uriRepresentation().toString()))
            m_changeLog.noteChange(*metadata, ChangeLog::Update, { "displayOrder" });
    }
}

// Sets one attribute from a field after checking the field's kind
// against the attribute's type; a mismatch is skipped and logged.
void ChangeProcessor::applyField(ManagedObject& object, const std::string& key, const CloudFieldValue* field,
    const IncomingRecord& incoming)
{
    const QString fieldName = QString::fromStdString(key);
    auto* syncable = dynamic_cast<SyncableManagedObject*>(&object);
    // An absent field counts as an empty list and ends all memberships; a field of another kind
    // changes nothing. Targets not in the store are collected in m_unresolved, whose entry is made
    // even when none is missing.
    if (key == "lists") {
        const auto* references = field ? std::get_if<Platform::CloudReferenceList>(field) : nullptr;
        if (field && !references)
            return skip(key, "reference list");
        std::vector<ManagedObject*> wanted;
        std::vector<QString>& missing = m_unresolved[key];
        if (references) {
            for (const auto& reference : *references) {
                if (ManagedObject* list = m_changeLog.findTarget(key, reference.recordID.name))
                    wanted.push_back(list);
                else
                    missing.push_back(reference.recordID.name);
            }
        }
        // Memberships are changed by difference: with A and B held and B and C wanted, A is
        // removed, C is added and B is not touched.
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
        ManagedObject* application = reference ? m_changeLog.findTarget(key, reference->recordID.name) : nullptr;
        // The entry is empty if the target was found or the record names none, and holds the one
        // missing name otherwise. In that last case the relation is cleared until the target
        // arrives.
        m_unresolved[key] = application || !reference ? std::vector<QString> {}
                                                    : std::vector<QString> { reference->recordID.name };
        if (object.object(key) != application)
            object.setObject(key, application);
        return;
    }
    // An item's content is an object of its own, so it is replaced, not set as an attribute.
    // Without an unpacked asset the present content stays.
    if (key == "data") {
        auto asset = incoming.assets.find(fieldName);
        auto* item = dynamic_cast<Snippet*>(&object);
        if (asset == incoming.assets.end() || !item)
            return;
        SnippetData* current = item->data();
        // Equal bytes keep the present content object, which avoids a needless replacement.
        if (current && current->rawPasteboardItems().value_or(QByteArray()) == asset->second)
            return;
        // Deleted once the object passed its checks: one that fails
        // gets it back.
        if (current)
            m_replacedContent.push_back(current);
        SnippetData* replacement = SnippetData::create(m_store.context());
        item->setData(replacement);
        replacement->setRawPasteboardItems(asset->second);
        return;
    }
    const Platform::AttributeDescription* attribute = object.entity().attribute(key);
    if (!attribute || !syncable)
        return;
    // No field means the value was removed, unless applyAsset has just written it from an asset.
    if (!field) {
        if (!incoming.assets.contains(fieldName))
            syncable->setCloudKitValue(std::nullopt, key);
        return;
    }
    using Type = Platform::AttributeType;
    // Stays empty when the field's kind does not fit the attribute, which leads to the skip below
    // and leaves the stored value alone.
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
    // Booleans travel as integers: 0 gives false, 1 gives true, and a 2 is skipped as the wrong
    // kind.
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

// Leaves "data" to applyField, since those bytes belong to the item's content object. Otherwise
// only Binary attributes take asset bytes.
void ChangeProcessor::applyAsset(ManagedObject& object, const std::string& key, const QByteArray& bytes)
{
    if (key == "data")
        return;
    const Platform::AttributeDescription* attribute = object.entity().attribute(key);
    if (attribute && attribute->type == Platform::AttributeType::Binary)
        object.setValue(key, bytes);
}

// Gives up one field, not the record: the caller returns right after, and the remaining keys are
// still applied.
void ChangeProcessor::skip(const std::string& key, const char* what)
{
    m_store.logger()->error("Skipped field " + key + ": " + what);
}

// Joins two sources: keys held in m_unsentKeys, which may be null, and keys of an update already
// in the change log. A change without a stored type counts as an update; logged inserts and
// deletes add no keys.
std::set<std::string> ChangeProcessor::pendingKeys(ManagedObject* metadata, const QString& uri)
{
    std::set<std::string> keys = m_unsentKeys ? m_unsentKeys->keysOf(uri) : std::set<std::string> {};
    if (ManagedObject* change = metadata ? metadata->object("change") : nullptr) {
        const auto type = ChangeLog::ChangeType(change->integerValue("changeType").value_or(ChangeLog::Update));
        if (type == ChangeLog::Update)
            for (const QString& key : ChangeLog::splitKeys(change->stringValue("changedProperties")))
                keys.insert(key.toStdString());
    }
    return keys;
}

// Runs the object's own checks before the batch is saved: one that
// would fail the save loses this record's changes (what the record made
// is deleted, a stored object gets its values back), so the rest of the
// batch and its token are saved. Logged by record name and type only.
bool ChangeProcessor::passesChecks(ManagedObject& object, bool isNew, const QString& name, const QString& type,
    const std::set<ManagedObject*>& insertedBefore, const std::optional<ObjectSnapshot>& snapshot)
{
    const Status checked = isNew ? object.validateForInsert() : object.validateForUpdate();
    if (checked) {
        // The object now points to its new content, so the old one can go.
        for (ManagedObject* replaced : m_replacedContent)
            m_store.context().deleteObject(*replaced);
        m_replacedContent.clear();
        return true;
    }
    m_store.logger()->error("Skipped record " + name.toStdString() + " of type " + type.toStdString() + ": "
        + checked.error().message);
    // Restoring comes before the deletions below, so that a stored object has its old values back
    // when the content made for it is deleted.
    if (snapshot)
        snapshot->restore(object);
    // Cleared without deleting: after the restore, these contents are in use again.
    m_replacedContent.clear();
    for (ManagedObject* made : m_store.context().insertedObjects())
        if (!insertedBefore.contains(made) && !made->isDeleted())
            m_store.context().deleteObject(*made);
    return false;
}

} // namespace TolvanCore::Sync
