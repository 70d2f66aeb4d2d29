// The view context's saves written into the change log. Runs on the sync's
// worker, inside perform blocks of the sync's context.

#include "Sync/LocalChangeTracker.h"

#include "Sync/ChangeLog.h"
#include "Sync/RecordMapping.h"
#include "Sync/SyncStore.h"
#include "Sync/WaitingReferences.h"

#include <TolvanCore/SnippetData.h>
#include <TolvanCore/Sync/SyncEngine.h>

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>

namespace TolvanCore::Sync {

using Platform::ManagedObject;

// Turns the IDs in a saved-changes notice into entries of the change log, which the upload later
// reads. Inserts, updates and deletes are handled in that order; the first two look the object up
// again in the sync's context, while a delete has just its ID to go by. The link between object
// and record name decides what is logged: an object without one is logged as an insert even if the
// notice calls it an update.
LocalChangeTracker::LocalChangeTracker(SyncStore& store, ChangeLog& changeLog, WaitingReferences& waiting,
    RecordMapping& mapping)
    : m_store(store)
    , m_changeLog(changeLog)
    , m_waiting(waiting)
    , m_mapping(mapping)
{
}

void LocalChangeTracker::noteSaved(const Platform::SavedChanges& changes)
{
    for (const auto& id : changes.inserted) {
        std::set<std::string> keys;
        // Filled keys mean the ID was that of a content object. Its owner is not logged as
        // inserted on that account.
        if (ManagedObject* object = syncedOwner(id, keys); object && keys.empty())
            trackInsert(*object);
    }
    for (const auto& id : changes.updated) {
        std::set<std::string> keys;
        ManagedObject* object = syncedOwner(id, keys);
        if (!object)
            continue;
        // Empty keys mean the item itself changed, so its changed keys are cut down to the synced
        // ones. A content object already brought "data" with it.
        if (keys.empty()) {
            auto changed = changes.changedKeys.find(id);
            if (changed != changes.changedKeys.end())
                for (const auto& key : changed->second)
                    if (RecordMapping::keysOf(*object).contains(key))
                        keys.insert(key);
        }
        // A save that touched just unsynced keys leaves no trace in the log.
        if (keys.empty())
            continue;
        ManagedObject* metadata = m_changeLog.metadataForURI(object->objectID().uriRepresentation().toString());
        if (!metadata) {
            trackInsert(*object);
            continue;
        }
        m_changeLog.noteChange(*metadata, ChangeLog::Update, keys);
    }
    for (const auto& id : changes.deleted) {
        if (!isSyncedRecordType(QString::fromStdString(id.entity().name())))
            continue;
        // The link outlives its object: the upload reads the record name from it to delete the
        // record in the cloud. An object without a link is passed over.
        if (ManagedObject* metadata = m_changeLog.metadataForURI(id.uriRepresentation().toString())) {
            m_waiting.dropWaiting(metadata->stringValue("cloudKitRecordName").value_or(QString()));
            m_changeLog.noteChange(*metadata, ChangeLog::Delete, {});
        }
    }
}

// Returns the object to log for an ID, or null if it cannot be found or is not synced. For a
// content object that is the owning item, with keys set to "data"; for others keys is left as it
// came.
ManagedObject* LocalChangeTracker::syncedOwner(const Platform::ObjectID& id, std::set<std::string>& keys)
{
    auto object = m_store.context().existingObject(id);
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

void LocalChangeTracker::trackInsert(ManagedObject& object)
{
    const QString uri = object.objectID().uriRepresentation().toString();
    ManagedObject* metadata = m_changeLog.metadataForURI(uri);
    const QString name = m_mapping.recordNameOf(object);
    // Tested before either branch, so a nameless object gets neither a link nor an insert.
    if (name.isEmpty()) {
        m_mapping.reportNameless(object);
        return;
    }
    if (!metadata) {
        // Another object under the same record name (the same content
        // copied again after a delete) takes the link over.
        if (ManagedObject* other = m_changeLog.metadataForName(name)) {
            // Only the URI changes, so the link keeps its record name and whatever system fields
            // it holds, and no second link for the same name arises.
            other->setValue("objectURI", uri);
            m_changeLog.noteChange(*other, ChangeLog::Insert, RecordMapping::keysOf(object));
            return;
        }
        metadata = m_changeLog.makeMetadata(object, name);
    }
    m_changeLog.noteChange(*metadata, ChangeLog::Insert, RecordMapping::keysOf(object));
}

} // namespace TolvanCore::Sync
