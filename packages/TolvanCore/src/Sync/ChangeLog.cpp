// The change log's rows: links to records, pending changes and the zone's
// change token. Runs on the sync's worker, inside perform blocks of the
// sync's context.

#include "Sync/ChangeLog.h"

#include "Sync/SyncStore.h"

#include <TolvanCore/SnippetList.h>
#include <TolvanCore/Sync/SyncEngine.h>

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>
#include <Platform/Predicate.h>

namespace TolvanCore::Sync {

using Platform::ManagedObject;
using Platform::Status;

// Only a reference is kept, so the store must outlive the change log.
ChangeLog::ChangeLog(SyncStore& store)
    : m_store(store)
{
}

QStringList ChangeLog::splitKeys(const std::optional<QString>& text)
{
    // Absent and empty text both mean no keys, and empty parts are dropped: "title,,text" gives
    // two keys.
    if (!text || text->isEmpty())
        return {};
    return text->split(',', Qt::SkipEmptyParts);
}

ManagedObject* ChangeLog::metadataForURI(const QString& uri)
{
    auto found = m_store.fetchAll("ObjectMetadata", Platform::Predicate::compare("objectURI",
                                                Platform::ComparisonOperator::Equal, Platform::Value(uri)));
    // With several matching rows the first one fetched is used; null means no row or a failed
    // read.
    return found.empty() ? nullptr : found.front();
}

ManagedObject* ChangeLog::metadataForName(const QString& name)
{
    auto found = m_store.fetchAll("ObjectMetadata",
        Platform::Predicate::compare("cloudKitRecordName", Platform::ComparisonOperator::Equal, Platform::Value(name)));
    return found.empty() ? nullptr : found.front();
}

ManagedObject* ChangeLog::objectForMetadata(ManagedObject& metadata)
{
    // The batch is asked first, because an object made in it has a temporary ID and its link has
    // no URI to look up yet. A held object that was deleted gives null without trying the URI.
    if (auto name = metadata.stringValue("cloudKitRecordName")) {
        if (auto held = m_batchObjects.find(*name); held != m_batchObjects.end())
            return held->second->isDeleted() ? nullptr : held->second;
    }
    auto uri = metadata.stringValue("objectURI");
    if (!uri)
        return nullptr;
    auto id = m_store.container().objectIDForURI(*uri);
    if (!id)
        return nullptr;
    // Looked up in the sync's context, so the result belongs there. An unusable URI, a missing
    // object and a deleted one all give null.
    auto object = m_store.context().existingObject(*id);
    if (!object || (*object)->isDeleted())
        return nullptr;
    return *object;
}

ManagedObject* ChangeLog::makeMetadata(ManagedObject& object, const QString& name)
{
    ManagedObject* metadata = m_store.context().insertNewObject("ObjectMetadata");
    // A temporary ID is replaced on save, so its URI would soon point nowhere. The link stays
    // without one until settleBatch fills it in, which needs holdBatchObject to have been called
    // for the object.
    if (!object.objectID().isTemporary())
        metadata->setValue("objectURI", object.objectID().uriRepresentation().toString());
    metadata->setValue("cloudKitRecordName", name);
    return metadata;
}

// Merges a change into the object's pending one. Only an update names
// its keys: an insert and a delete send the whole record or none.
void ChangeLog::noteChange(ManagedObject& metadata, ChangeType type, const std::set<std::string>& keys)
{
    ManagedObject* change = metadata.object("change");
    if (!change) {
        change = m_store.context().insertNewObject("ObjectChange");
        change->setValue("changeType", qint64(type));
        metadata.setObject("change", change);
        QStringList joined;
        for (const auto& key : keys)
            joined << QString::fromStdString(key);
        // Keys passed with an insert or a delete are dropped here, so a filled changedProperties
        // belongs to an update.
        if (type == Update && !joined.isEmpty())
            change->setValue("changedProperties", joined.join(','));
        return;
    }
    // A row without a type is treated as an update.
    const auto current = ChangeType(change->integerValue("changeType").value_or(Update));
    // The absence of the server's fields in cloudKitMetadata is what shows that the record was
    // never sent. Once they are there, a delete after an insert takes the next branch and becomes
    // a pending delete.
    if (type == Delete && current == Insert && !metadata.bytesValue("cloudKitMetadata")) {
        // A record the server never had: nothing to delete there.
        m_store.context().deleteObject(*change);
        // The link goes too, so the caller must not use the metadata after such a delete.
        m_store.context().deleteObject(metadata);
        return;
    }
    if (type != Update) {
        // A delete followed by a new save of the same record name is a
        // fresh insert.
        change->setValue("changeType", qint64(type));
        // The keys of an earlier update no longer apply to an insert or a delete.
        change->setValue("changedProperties", Platform::Value());
        return;
    }
    if (current != Update)
        return; // an insert sends every key; a delete wins over an update
    // Keys already noted keep their place and new ones are appended once: "title,text" merged with
    // "colour" and "title" becomes "title,text,colour".
    QStringList merged = splitKeys(change->stringValue("changedProperties"));
    for (const auto& key : keys) {
        const QString name = QString::fromStdString(key);
        if (!merged.contains(name))
            merged << name;
    }
    change->setValue("changedProperties", merged.join(','));
}

// The list or application a reference names, by its link or its
// natural key; null while its record has not come.
ManagedObject* ChangeLog::findTarget(const std::string& key, const QString& name)
{
    // Any key other than "lists" is taken to name an application.
    const bool isList = key == "lists";
    // A link may lead to an object of another kind; such an object is passed over and the natural
    // key is tried instead.
    auto fits = [&](ManagedObject& object) {
        return isList ? dynamic_cast<SnippetList*>(&object) != nullptr : object.entity().name() == "Application";
    };
    if (ManagedObject* metadata = metadataForName(name))
        if (ManagedObject* object = objectForMetadata(*metadata); object && fits(*object))
            return object;
    // Finds an object that has no link under this name yet but carries the name as its own
    // identifier, such as an application stored locally before its record came.
    auto found = m_store.fetchAll(isList ? "SnippetList" : "Application",
        Platform::Predicate::compare(isList ? "identifier" : "bundleIdentifier", Platform::ComparisonOperator::Equal,
            Platform::Value(name)));
    return found.empty() ? nullptr : found.front();
}

void ChangeLog::holdBatchObject(const QString& name, ManagedObject* object, ManagedObject* metadata)
{
    // A second record with the same name in the batch replaces the object held before. Only
    // objects with a temporary ID also join m_unlinked, since the others already have a lasting
    // URI.
    m_batchObjects[name] = object;
    if (object->objectID().isTemporary())
        m_unlinked.push_back({ metadata, object });
}

void ChangeLog::settleBatch(const Status& saved)
{
    // After a failed save the batch's new objects are rolled back, so the held pointers are
    // dropped without being followed.
    if (!saved) {
        m_batchObjects.clear();
        m_unlinked.clear();
        return;
    }
    m_batchObjects.clear();
    auto fixups = std::move(m_unlinked);
    m_unlinked.clear();
    // Objects deleted meanwhile are skipped. The URIs are written after the batch's save, so they
    // are themselves unsaved changes until the context is saved again.
    for (auto& [metadata, object] : fixups)
        if (!metadata->isDeleted() && !object->isDeleted() && !object->objectID().isTemporary())
            metadata->setValue("objectURI", object->objectID().uriRepresentation().toString());
}

ManagedObject* ChangeLog::tokenRow()
{
    auto rows = m_store.fetchAll("ChangeToken",
        Platform::Predicate::compare("zoneName", Platform::ComparisonOperator::Equal,
            Platform::Value(QString(SyncEngine::kZoneName))));
    return rows.empty() ? nullptr : rows.front();
}

std::optional<Platform::ServerChangeToken> ChangeLog::storedToken()
{
    ManagedObject* row = tokenRow();
    // A missing row, a row without data and data that cannot be unarchived all read as no token.
    auto data = row ? row->bytesValue("tokenData") : std::nullopt;
    if (!data)
        return std::nullopt;
    auto token = Platform::ServerChangeToken::unarchive(*data);
    return token ? std::optional(*token) : std::nullopt;
}

void ChangeLog::storeToken(const std::optional<Platform::ServerChangeToken>& token)
{
    // An unchanged token leaves the row alone, so the context gains no needless change. The second
    // test matters for an absent token: it equals the stored one even when there is no row, and
    // the row is then still made, with empty data.
    if (token == storedToken() && tokenRow())
        return;
    ManagedObject* row = tokenRow();
    if (!row) {
        row = m_store.context().insertNewObject("ChangeToken");
        row->setValue("zoneName", QString(SyncEngine::kZoneName));
    }
    row->setValue("tokenData", token ? Platform::Value(token->archive()) : Platform::Value());
}

Status ChangeLog::clearBookkeeping()
{
    // Pending changes are deleted along with the links, so local changes not yet sent are
    // forgotten as well. The rows go in one save at the end.
    for (const char* entity : { "ObjectChange", "ObjectMetadata", "ChangeToken", "PendingReference" })
        for (ManagedObject* row : m_store.fetchAll(entity))
            if (!row->isDeleted())
                m_store.context().deleteObject(*row);
    return m_store.save();
}

// Zone gone: links and tokens forgotten; import and setup come again.
Status ChangeLog::forgetZone()
{
    // Unlike clearBookkeeping, this list does not name ObjectChange.
    for (const char* entity : { "ObjectMetadata", "ChangeToken", "PendingReference" })
        for (ManagedObject* row : m_store.fetchAll(entity))
            if (!row->isDeleted())
                m_store.context().deleteObject(*row);
    return m_store.save();
}

} // namespace TolvanCore::Sync
