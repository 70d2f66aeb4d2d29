/*
 * Brings the changes of another save into a context without losing its unsaved edits. merge takes
 * deletions first, then updates, then insertions, and collects them in the pending sets and in one
 * notice posted at the end. Objects with storage are refreshed in place, while the others stay
 * unloaded and join batches once missingRows has confirmed that their rows exist. Rows found
 * missing along the way are treated as deletions. discard is the opposite of a careful refresh: it
 * drops the local state altogether.
 */
#include "ContextMerger.h"

#include "ContextState.h"
#include "ObjectLoader.h"
#include "ObjectStorage.h"
#include "StoreLog.h"
#include "StoreSchema.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/UndoManager.h>

#include <map>

namespace Platform::detail {

namespace {

constexpr std::size_t kMergeBatchSize = 100;
// Limits the placeholders in one statement: 1200 keys of one root are asked for in queries of 500,
// 500 and 200.
constexpr std::size_t kKeysPerQuery = 500;

// Holds undo registration off while a merge runs.
class UndoPause {
public:
    // A null manager is allowed. The destructor restores registration on every way out, so disable
    // and enable stay paired.
    explicit UndoPause(UndoManager* undoManager)
        : m_undoManager(undoManager)
    {
        if (m_undoManager)
            m_undoManager->disableUndoRegistration();
    }
    ~UndoPause()
    {
        if (m_undoManager)
            m_undoManager->enableUndoRegistration();
    }
    UndoPause(const UndoPause&) = delete;
    UndoPause& operator=(const UndoPause&) = delete;

private:
    UndoManager* m_undoManager;
};

} // namespace

void ContextMerger::merge(const SavedChanges& changes)
{
    using Lifecycle = ObjectLifecycle;
    // Local changes are announced on their own, before the merged ones.
    m_state.processPendingChanges();
    // Merged changes belong to another save, so undo in this context must not take them back.
    UndoPause pause(m_state.undoManager);
    DidMergeNotice notice;

    for (const ObjectID& id : changes.deleted) {
        forgetRow(id);
        notice.deleted.push_back(id);
    }

    // New and changed objects load in batches when the announcements are read.
    FaultBatchRef batch;
    // Puts an unloaded object into the current batch and opens a new one when that is full: 250
    // faults make batches of 100, 100 and 50. Updates and insertions share the same batches.
    const auto batched = [&](ManagedObject* object) {
        if (!object->isFault())
            return;
        if (!batch || batch->objects.size() >= kMergeBatchSize)
            batch = FaultBatchRef::make();
        batch->objects.push_back(object);
        object->m_batch = batch;
    };
    // Announced objects that would load their row later are checked now: a
    // row another save removed meanwhile is a deletion, never a blank object
    // in a live collection.
    std::vector<ObjectID> unchecked;
    // An object with storage is checked by refresh instead, and a locally inserted one has no row
    // to look for.
    const auto needsCheck = [&](const ObjectID& id) {
        ManagedObject* object = m_state.registered(id);
        return !object || (!object->m_storage && object->m_lifecycle != Lifecycle::Inserted);
    };
    for (const auto* ids : { &changes.updated, &changes.inserted }) {
        for (const ObjectID& id : *ids) {
            if (id.storeTag() == m_state.storeTag() && !id.isTemporary() && needsCheck(id))
                unchecked.push_back(id);
        }
    }
    // All ids are checked together before the loops, which costs a few queries instead of one for
    // each object.
    const Result<std::unordered_set<ObjectID>> gone = missingRows(unchecked);
    if (!gone) {
        // Unreadable rows are not announced: a collection shows them after
        // its next fetch rather than as empty objects now.
        storeLog().write(LogType::Error, "merge into context '" + m_state.name + "' cannot read " + std::to_string(unchecked.size())
                + " announced rows: " + gone.error().message);
    }
    // Answers whether the id may be announced; a row that is gone leaves.
    const auto checkRow = [&](const ObjectID& id) {
        if (!needsCheck(id))
            return true;
        // If the check failed, nothing is known about the row, so it is neither announced nor
        // treated as deleted.
        if (!gone)
            return false;
        if (!gone->contains(id))
            return true;
        forgetRow(id);
        notice.deleted.push_back(id);
        return false;
    };

    for (const ObjectID& id : changes.updated) {
        if (id.storeTag() != m_state.storeTag())
            continue;
        ManagedObject* object = m_state.registered(id);
        // Storage is already there, so the new row is worked into it now; waiting for a later load
        // would leave the old values in place.
        if (object && object->m_storage && object->m_lifecycle != Lifecycle::Inserted) {
            if (!refresh(*object)) {
                removeDeleted(*object);
                notice.deleted.push_back(id);
                continue;
            }
        } else if (!checkRow(id)) {
            continue;
        }
        if (!object)
            object = m_state.objectFor(id.entity(), id.key());
        batched(object);
        // An insertion or deletion already pending says more than a refresh, so it is not joined
        // by one.
        if (object->isLive() && !m_state.pendingInserted.contains(object) && !m_state.pendingDeleted.contains(object))
            m_state.pendingRefreshed.insert(object);
        notice.updated.push_back(id);
    }
    for (const ObjectID& id : changes.inserted) {
        if (id.storeTag() != m_state.storeTag() || !checkRow(id))
            continue;
        ManagedObject* object = m_state.objectFor(id.entity(), id.key());
        batched(object);
        if (object->isLive() && !m_state.pendingDeleted.contains(object))
            m_state.pendingInserted.insert(object);
        notice.inserted.push_back(id);
    }
    // The merged changes are announced before didMerge is posted, so its listeners find the
    // pending sets already processed.
    m_state.processPendingChanges();
    m_state.didMerge.post(notice);
}

// Answers which of the ids have no row. Ids are grouped by root entity because rows are looked up
// in the table named after the root, and the connection stays locked until all groups are done.
Result<std::unordered_set<ObjectID>> ContextMerger::missingRows(const std::vector<ObjectID>& ids)
{
    std::map<const EntityDescription*, std::vector<const ObjectID*>> byRoot;
    for (const ObjectID& id : ids)
        byRoot[&id.entity().root()].push_back(&id);
    std::unordered_set<ObjectID> missing;
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    for (const auto& [root, rootIds] : byRoot) {
        for (std::size_t first = 0; first < rootIds.size(); first += kKeysPerQuery) {
            const std::size_t count = std::min(kKeysPerQuery, rootIds.size() - first);
            std::string sql = "SELECT _pk FROM " + quoted(root->name()) + " WHERE _pk IN (?";
            // The first placeholder is already in the text, so three keys give "IN (?,?,?)".
            // Chunks of equal size for one root share the same text and thus the cached statement.
            // Parameters are bound from 1.
            for (std::size_t index = 1; index < count; ++index)
                sql += ",?";
            auto statement = database.cached(sql + ")");
            TOLVAN_TRY(statement);
            for (std::size_t index = 0; index < count; ++index)
                (*statement)->bind(static_cast<int>(index + 1), SqliteValue::fromInteger(rootIds[first + index]->key()));
            std::unordered_set<qint64> found;
            TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) { found.insert(row.integer(0)); }));
            for (std::size_t index = first; index < first + count; ++index) {
                if (!found.contains(rootIds[index]->key()))
                    missing.insert(*rootIds[index]);
            }
        }
    }
    return missing;
}

void ContextMerger::forgetRow(const ObjectID& id)
{
    if (ManagedObject* object = m_state.registered(id)) {
        // A registered object is announced itself, so its id is not listed as well.
        removeDeleted(*object);
        return;
    }
    // No object to announce: the row's id is, for results that list it.
    if (id.storeTag() == m_state.storeTag() && !id.isTemporary()) {
        m_state.pendingDeletedRowIDs.push_back(id);
        m_state.scheduleProcessing();
    }
}

// Takes out an object whose row another save deleted, along with its unsaved changes. An object
// deleted locally is included, so that the next save does not try to delete the row again.
void ContextMerger::removeDeleted(ManagedObject& object)
{
    using Lifecycle = ObjectLifecycle;
    if (object.m_lifecycle != Lifecycle::Persistent && object.m_lifecycle != Lifecycle::Deleted)
        return;
    object.m_lifecycle = Lifecycle::Removed;
    m_state.changed.erase(&object);
    m_state.deleted.erase(&object);
    m_state.pendingUpdated.erase(&object);
    m_state.pendingRefreshed.erase(&object);
    m_state.pendingDeleted.insert(&object);
    // The object moves to the graveyard instead of being destroyed, since undo steps may still
    // point to it.
    if (auto owned = m_state.releaseFromRegistry(object))
        m_state.bury(std::move(owned));
    m_state.scheduleProcessing();
}

// Answers false only when the row was looked for and is not there. Failing to read it answers
// true, because the caller treats false as a deletion.
bool ContextMerger::refresh(ManagedObject& object)
{
    // An object that knows its relationships only is refreshed whole: its
    // relations may have changed with the merged save.
    if (!object.m_storage || object.objectID().isTemporary())
        return true;
    ObjectLoader loader(m_state);
    const EntityDescription& entity = object.entity();
    auto rows = loader.loadRows(entity.root(), { object.objectID().key() });
    if (!rows) {
        // The object keeps what it has; the next merge or refresh tries again.
        storeLog().write(LogType::Error, "cannot refresh " + object.description().toStdString() + ": " + rows.error().message);
        return true;
    }
    auto found = rows->find(object.objectID().key());
    if (found == rows->end())
        return false;
    ObjectStorage& storage = *object.m_storage;
    // The row is decoded into scratch storage first, so the local values can be compared before
    // anything is replaced. It has no to-many slots; those relations are read separately below.
    ObjectStorage fresh(storage.committed.size(), storage.committedToOne.size(), 0);
    loader.decodeCommitted(entity, found->second, fresh);
    for (const AttributeDescription* attribute : entity.attributes()) {
        const auto slot = static_cast<std::size_t>(attribute->slot);
        storage.committed[slot] = std::move(fresh.committed[slot]);
        // Unchanged attributes follow the store, edited ones keep the local value. With 1
        // committed and 2 set locally, a stored 3 leaves 2 as a change, while a stored 2 clears
        // the flag because both now agree.
        if (!storage.changedAttributes[slot])
            storage.current[slot] = storage.committed[slot];
        else
            storage.changedAttributes[slot] = !attribute->valuesEqual(storage.current[slot], storage.committed[slot]);
    }
    storage.attributesLoaded = true;
    for (const RelationshipDescription* relationship : entity.toOneRelationships()) {
        const auto slot = static_cast<std::size_t>(relationship->slot);
        storage.committedToOne[slot] = fresh.committedToOne[slot];
        if (!storage.changedToOne[slot])
            storage.currentToOne[slot] = storage.committedToOne[slot];
        else
            storage.changedToOne[slot] = storage.currentToOne[slot] != storage.committedToOne[slot];
    }
    for (const RelationshipDescription* relationship : entity.toManyRelationships()) {
        ToManyState& toMany = storage.toMany[static_cast<std::size_t>(relationship->slot)];
        // A relation not loaded has no member list that could be out of date.
        if (!toMany.loaded)
            continue;
        auto members = loader.storedMembers(object, *relationship);
        // The sets are cleared only after a successful read, so a failure leaves the old members.
        if (!members)
            continue;
        toMany.committed.clear();
        toMany.current.clear();
        // Local edits are laid over the stored members: stored A, B, C with B removed and D added
        // gives A, C, D.
        for (ManagedObject* member : *members) {
            toMany.committed.insert(member);
            if (!toMany.removed.contains(member))
                toMany.current.insert(member);
        }
        toMany.added.forEach([&](ManagedObject* member) { toMany.current.insert(member); });
    }
    return true;
}

// Drops the object's values and unsaved edits, so that they have to be read from the store again.
// Only persistent objects qualify: an inserted one has no row to read from.
void ContextMerger::discard(ManagedObject& object)
{
    if (object.m_lifecycle != ObjectLifecycle::Persistent)
        return;
    object.m_storage.reset();
    object.m_batch.reset();
    m_state.changed.erase(&object);
    m_state.pendingUpdated.erase(&object);
    m_state.pendingRefreshed.insert(&object);
    m_state.scheduleProcessing();
}

} // namespace Platform::detail
