// Record types and names, and the record a synced object goes up as.
// Runs on the sync's worker, inside perform blocks of the sync's context.

#include "Sync/RecordMapping.h"

#include "Sync/WaitingReferences.h"

#include <TolvanCore/CloudAsset.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/Sync/SyncEngine.h>
#include <TolvanCore/SyncableManagedObject.h>

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>

#include <QUrl>

#include <chrono>
#include <variant>

namespace TolvanCore::Sync {

using Platform::CloudFieldValue;
using Platform::CloudRecord;
using Platform::CloudRecordID;
using Platform::ManagedObject;

namespace {

constexpr const char* kZoneName = SyncEngine::kZoneName;

} // namespace

const QStringList& syncedTypesInOrder()
{
    // Item types stand last, after the applications and lists they refer to; recordTypeRank
    // follows the same grouping, so a new type has to fit both.
    static const QStringList types { "Application", "PasteboardHistory", "Pinboard", "TextSnippet", "ColorSnippet",
        "ImageSnippet", "FileSnippet", "LinkSnippet" };
    return types;
}

bool isItemType(const QString& type) { return type.endsWith("Snippet"); }

bool isSyncedRecordType(const QString& recordType) { return syncedTypesInOrder().contains(recordType); }

// Lower ranks come first: Application 0, Pinboard 1, TextSnippet 2. Any name not listed here also
// gets 2.
int recordTypeRank(const QString& recordType)
{
    if (recordType == "Application")
        return 0;
    if (recordType == "PasteboardHistory" || recordType == "Pinboard")
        return 1;
    return 2;
}

// Computed from the entity name and the content, not from an identifier, so changing an item's
// content means computing its name anew.
QString itemRecordName(const QString& entityName, const QByteArray& content)
{
    return Snippet::contentDigest(entityName, content);
}

RecordMapping::RecordMapping(WaitingReferences& waiting)
    : m_waiting(waiting)
{
}

const std::set<std::string>& RecordMapping::keysOf(ManagedObject& object)
{
    // An empty set that lives as long as the program, so a reference to it can be returned for an
    // object that is not syncable.
    static const std::set<std::string> none;
    auto* syncable = dynamic_cast<SyncableManagedObject*>(&object);
    return syncable ? syncable->syncedPropertyKeys() : none;
}

// Items are named by content, other objects by the name they carry. An empty string means the
// object has no record name.
QString RecordMapping::recordNameOf(ManagedObject& object)
{
    const QString type = QString::fromStdString(object.entity().name());
    if (isItemType(type)) {
        auto* item = dynamic_cast<Snippet*>(&object);
        if (!item)
            return {};
        // Stored once saved; an item not saved yet, or whose content
        // this save replaces, is named by what it holds now.
        const QString stored = item->contentDigest();
        if (!stored.isEmpty() && !object.hasChanges())
            return stored;
        // An item without data, or without raw pasteboard items, gets the digest of empty content
        // rather than an empty name.
        SnippetData* data = item->data();
        return itemRecordName(type, data ? data->rawPasteboardItems().value_or(QByteArray()) : QByteArray());
    }
    if (auto* syncable = dynamic_cast<SyncableManagedObject*>(&object))
        return syncable->cloudKitRecordName();
    return {};
}

// A reference still waiting for its target goes up with the rest: the
// record replaces the server's, which would otherwise lose it.
std::optional<CloudFieldValue> RecordMapping::fieldOf(ManagedObject& object, const std::string& key,
    const QString& recordName)
{
    auto* syncable = dynamic_cast<SyncableManagedObject*>(&object);
    if (!syncable)
        return std::nullopt;
    // Lists are built here and not through cloudKitValue, because the field must join the linked
    // lists with the targets still waiting.
    if (key == "lists") {
        Platform::CloudReferenceList references;
        QStringList names = m_waiting.waitingTargets(recordName, key);
        for (ManagedObject* list : object.objects("lists"))
            if (auto name = list->stringValue("identifier"))
                names << *name;
        // Waiting B and A with linked A and C become A, B, C. Sorting gives the same field
        // whatever order the relationship is walked in.
        names.sort();
        names.removeDuplicates();
        for (const QString& name : names)
            references.push_back({ CloudRecordID { name, kZoneName } });
        // With no names this is still a value, an empty list, so recordOf sets the field instead
        // of removing it.
        return CloudFieldValue(references);
    }
    auto value = syncable->cloudKitValue(key, kZoneName);
    // A waiting target counts only while no application is linked; a real link wins. The field
    // holds a single reference, so the first waiting name is taken.
    if (!value && key == "sourceApplication" && !object.object(key)) {
        const QStringList names = m_waiting.waitingTargets(recordName, key);
        if (!names.isEmpty())
            return CloudFieldValue(Platform::CloudRecordReference { CloudRecordID { names.front(), kZoneName } });
    }
    if (!value)
        return std::nullopt;
    // Turns the variant's held type into the matching record field type at compile time; each type
    // is matched exactly, with no implicit conversions.
    return std::visit(
        [](const auto& held) -> std::optional<CloudFieldValue> {
            using T = std::decay_t<decltype(held)>;
            // Booleans go up as the integers 1 and 0, and timestamps as whole milliseconds since
            // the epoch: 1.9996 s becomes 1999, because duration_cast drops the remainder.
            if constexpr (std::is_same_v<T, QString>)
                return CloudFieldValue(held);
            else if constexpr (std::is_same_v<T, qint64>)
                return CloudFieldValue(std::int64_t(held));
            else if constexpr (std::is_same_v<T, double>)
                return CloudFieldValue(held);
            else if constexpr (std::is_same_v<T, bool>)
                return CloudFieldValue(std::int64_t(held ? 1 : 0));
            else if constexpr (std::is_same_v<T, Platform::Timestamp>)
                return CloudFieldValue(Platform::CloudTimestamp {
                    std::chrono::duration_cast<std::chrono::milliseconds>(held.time_since_epoch()).count() });
            else if constexpr (std::is_same_v<T, QByteArray>)
                return CloudFieldValue(held);
            else if constexpr (std::is_same_v<T, QUrl>)
                return CloudFieldValue(held.toString());
            else if constexpr (std::is_same_v<T, CloudAsset>)
                return CloudFieldValue(Platform::CloudAssetFile { held.fileURL().toLocalFile() });
            else if constexpr (std::is_same_v<T, CloudReference>)
                return CloudFieldValue(Platform::CloudRecordReference { CloudRecordID { held.recordName, held.zoneName } });
            else {
                // What remains is a range of references, each with its own zone; a new type added
                // to the variant would land here and must then be iterable in the same way.
                Platform::CloudReferenceList list;
                for (const auto& one : held)
                    list.push_back({ CloudRecordID { one.recordName, one.zoneName } });
                return CloudFieldValue(list);
            }
        },
        *value);
}

// With a base, the result keeps the base's type, record ID and every field outside keys; the name
// then serves only to look up waiting references. Without one, a new record is made from the
// entity name and the given name.
CloudRecord RecordMapping::recordOf(ManagedObject& object, const QString& name, const std::set<std::string>& keys,
    std::optional<CloudRecord> base)
{
    CloudRecord record = base ? std::move(*base)
                              : CloudRecord(QString::fromStdString(object.entity().name()),
                                  CloudRecordID { name, kZoneName });
    for (const std::string& key : keys) {
        // A key this object does not sync is passed over, and the base's field of that name stays
        // as it is.
        if (!keysOf(object).contains(key))
            continue;
        const QString field = QString::fromStdString(key);
        // No value means the field is taken out of the base, so a value cleared locally does not
        // live on in the record that goes up.
        if (auto value = fieldOf(object, key, name))
            record.set(field, std::move(*value));
        else if (record.value(field))
            record.remove(field);
    }
    return record;
}

// Every object we make gets its record name as it is made; one without
// cannot be synced, and is a fault for the crash reporter to see.
void RecordMapping::reportNameless(ManagedObject& object)
{
    // insert tells whether the URI is new, so each object is reported once in the lifetime of this
    // mapping, however often it comes by.
    if (!m_reportedNameless.insert(object.objectID().uriRepresentation().toString()).second)
        return;
    m_crashReporter->recordNonFatal("invalid_cloudkit_record_name_detected " + object.description().toStdString());
}

} // namespace TolvanCore::Sync
