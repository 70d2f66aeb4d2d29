/*
 * Carries out one save of a context in three stages: preparation, the SQL write, and the in-memory
 * follow-up. The will-save hooks run first, and only then is the save set collected, so whatever
 * they changed is saved and validated too. Every stage that can fail comes before commitInMemory,
 * which is why an error return leaves registry, ids and snapshots alone. commitInMemory then
 * depends on its own order: snapshots and ids settle, the unsaved sets empty, the notices go out,
 * and only afterwards are values given back.
 */
#include "ContextSaver.h"

#include "ContextMerger.h"
#include "ContextState.h"
#include "DeletionSnapshot.h"
#include "ObjectAccess.h"
#include "ObjectLoader.h"
#include "ObjectStorage.h"
#include "StoreLog.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ObjectStoreError.h>

#include <algorithm>

namespace Platform::detail {

namespace {

// Bounds the loop in runWillSaveHooks: a hook that changes its own object on each call would
// otherwise keep the save from ever ending.
constexpr int kMaximumHookRounds = 10;

std::size_t slotOf(int slot)
{
    return static_cast<std::size_t>(slot);
}

Error validationError(std::string message)
{
    return objectStoreError(ObjectStoreErrorCode::Validation, std::move(message));
}

// Restores the hook bookkeeping however the hooks end.
class HookScope {
public:
    HookScope(ContextState& state, ObjectSet& touched)
        : m_state(state)
    {
        // ContextState::noteChanged adds to this set while the pointer is set. The set is a local
        // of runWillSaveHooks, so the pointer must be reset before that function returns, on its
        // error path as well.
        m_state.touchedByHooks = &touched;
    }
    ~HookScope() { m_state.touchedByHooks = nullptr; }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    ContextState& m_state;
};

} // namespace

Status ContextSaver::save()
{
    // Announced once before the hooks and once after them, because changes the hooks make are
    // recorded as pending again and observers should hear of them before the write.
    m_state.processPendingChanges();
    m_state.willSave.post();
    TOLVAN_TRY(runWillSaveHooks());
    m_state.processPendingChanges();

    m_set.inserted = m_state.inserted.toVector();
    std::sort(m_set.inserted.begin(), m_set.inserted.end(),
        [](const ManagedObject* lhs, const ManagedObject* rhs) { return lhs->objectID().key() < rhs->objectID().key(); });
    // An object in changed may have returned to its stored values, so hasChanges decides. One that
    // was deleted after being changed belongs to the deleted set alone.
    m_state.changed.forEach([&](ManagedObject* object) {
        if (!object->isDeleted() && m_state.hasChanges(*object))
            m_set.updated.push_back(object);
    });
    m_set.deleted = m_state.deleted.toVector();
    // Nothing really differs: the leftover candidates are dropped and the save succeeds without a
    // transaction, a did-save notice or a broadcast.
    if (m_set.inserted.empty() && m_set.updated.empty() && m_set.deleted.empty()) {
        m_state.changed.clear();
        return {};
    }
    TOLVAN_TRY(validate());

    SqliteConnection& database = *m_state.connection;
    SaveTransaction transaction(m_state, m_set);
    {
        // The save mutex is taken before the connection's mutex. Both are released at the end of
        // this block, so did-save observers and other contexts are told without either being held.
        std::lock_guard saveLock(m_state.core.saveMutex);
        std::lock_guard lock(database.mutex());
        if (auto status = transaction.write(database); !status) {
            transaction.cleanUpWrittenFiles(database);
            storeLog().write(LogType::Error, "save of context '" + m_state.name + "' failed: " + status.error().message);
            return status;
        }
        // Reached only when the write succeeded; after a failure the released files have to stay,
        // as the stored rows are unchanged.
        transaction.removeReleasedFiles();
    }
    commitInMemory(transaction);
    return {};
}

Status ContextSaver::runWillSaveHooks()
{
    // The first round takes all inserted and really changed objects. The two groups do not
    // overlap, since noteChanged puts only persistent objects into changed.
    std::vector<ManagedObject*> round = m_state.inserted.toVector();
    m_state.changed.forEach([&](ManagedObject* object) {
        if (!object->isDeleted() && m_state.hasChanges(*object))
            round.push_back(object);
    });
    ObjectSet touched;
    HookScope scope(m_state, touched);
    // Later rounds call only the objects touched in the round before. If the hook of A changes C,
    // round one touches C, round two calls C alone, and if C changes nothing the loop ends after
    // two rounds.
    for (int attempt = 0; attempt < kMaximumHookRounds && !round.empty(); ++attempt) {
        touched.clear();
        for (ManagedObject* object : round) {
            // Checked again at the call, as an earlier hook in the same round may have deleted
            // this object.
            if (object->isLive() && !object->isDeleted())
                object->willSave();
        }
        round.clear();
        touched.forEach([&](ManagedObject* object) {
            if (object->isLive() && !object->isDeleted())
                round.push_back(object);
        });
    }
    // Objects left here were still being touched in the tenth round, so the save is refused and
    // the first of them is named.
    if (!round.empty())
        return validationError("will-save hooks keep changing objects (" + round.front()->description().toStdString() + ")");
    return {};
}

Status ContextSaver::validate()
{
    const auto checkRequired = [](ManagedObject& object) -> Status {
        ObjectStorage& storage = ObjectAccess::heldStorage(object);
        for (const AttributeDescription* attribute : object.entity().attributes()) {
            // Unread values are the store's own, checked when they were saved.
            if (!storage.attributesLoaded)
                break;
            if (!attribute->isOptional && storage.current[slotOf(attribute->slot)].isNull())
                return validationError(object.entity().name() + "." + attribute->name + " is required ("
                    + object.description().toStdString() + ")");
        }
        for (const RelationshipDescription* relationship : object.entity().toOneRelationships()) {
            if (!relationship->isOptional && !storage.currentToOne[slotOf(relationship->slot)])
                return validationError(object.entity().name() + "." + relationship->name + " is required ("
                    + object.description().toStdString() + ")");
        }
        return {};
    };
    // Required values are checked even when validatesObjects is off; that switch governs only the
    // objects' own validation methods.
    for (ManagedObject* object : m_set.inserted) {
        TOLVAN_TRY(checkRequired(*object));
        if (m_state.validatesObjects)
            TOLVAN_TRY(object->validateForInsert());
    }
    ObjectLoader loader(m_state);
    for (ManagedObject* object : m_set.updated) {
        if (auto status = checkRequired(*object); !status) {
            // A fault whose row was deleted elsewhere reads as empty; the
            // write finds the row gone and treats the object as deleted.
            auto rows = loader.loadRows(object->entity().root(), { object->objectID().key() });
            // Only a load that succeeds and finds no row excuses the object. If the load itself
            // fails, the validation error stands.
            if (rows && rows->empty())
                continue;
            return status;
        }
        if (m_state.validatesObjects)
            TOLVAN_TRY(object->validateForUpdate());
    }
    for (ManagedObject* object : m_set.deleted) {
        for (const RelationshipDescription* relationship : object->entity().relationships()) {
            if (relationship->deleteRule != DeleteRule::Deny)
                continue;
            std::vector<ManagedObject*> members;
            ObjectStorage& storage = loader.relationshipState(*object);
            if (relationship->isToMany) {
                // Loaded first, so that members this context has not read yet can also block the
                // deletion.
                loader.ensureLoaded(*object, *relationship);
                members = storage.toMany[slotOf(relationship->slot)].current.toVector();
            } else if (ManagedObject* target = storage.currentToOne[slotOf(relationship->slot)]) {
                members.push_back(target);
            }
            // Members deleted in the same save do not count. With two members, deleting the owner
            // and one member is refused because of the other; deleting all three passes.
            for (ManagedObject* member : members) {
                if (member->isLive() && !member->isDeleted())
                    return validationError(object->description().toStdString() + " cannot be deleted while its "
                        + relationship->name + " holds " + member->description().toStdString());
            }
        }
    }
    return {};
}














// Must run only after a successful write, as it replaces the snapshots that tell what is unsaved
// and has no way back.
void ContextSaver::commitInMemory(const SaveTransaction& transaction)
{
    using Lifecycle = ObjectLifecycle;
    DidSaveNotice notice;
    const auto settle = [](ObjectStorage& storage) {
        storage.committed = storage.current;
        storage.committedToOne = storage.currentToOne;
        std::fill(storage.changedAttributes.begin(), storage.changedAttributes.end(), false);
        std::fill(storage.changedToOne.begin(), storage.changedToOne.end(), false);
        for (ToManyState& toMany : storage.toMany) {
            // For example, committed {a, b} with a removed and c added becomes {b, c}, the same as
            // current, at the cost of two set operations.
            if (toMany.loaded) {
                // current is committed + added - removed (the two kept
                // disjoint): applying the change keeps a large relation, the
                // history's items, from being copied whole on every save.
                toMany.removed.forEach([&](ManagedObject* member) { toMany.committed.erase(member); });
                toMany.added.forEach([&](ManagedObject* member) { toMany.committed.insert(member); });
                // A different size shows that applying the changes did not arrive at current, so
                // the whole set is copied after all.
                if (toMany.committed.size() != toMany.current.size())
                    toMany.committed = toMany.current;
            }
            toMany.added.clear();
            toMany.removed.clear();
        }
    };
    for (ManagedObject* object : m_set.updated) {
        // The write found no row for this object. It leaves through the merger as a deletion and
        // is not listed as updated in this save's notice.
        if (transaction.vanished(object)) {
            ContextMerger(m_state).removeDeleted(*object);
            continue;
        }
        // The keys are taken before settle, which clears the change marks.
        notice.changes.changedKeys.emplace(object->objectID(), object->changedKeys());
        settle(ObjectAccess::heldStorage(*object));
        notice.changes.updated.push_back(object->objectID());
        notice.updatedObjects.push_back(object);
    }
    for (ManagedObject* object : m_set.inserted) {
        ObjectStorage& storage = ObjectAccess::storage(*object);
        for (ToManyState& toMany : storage.toMany) {
            // A new object had no row, so there are no stored members to load: what was added,
            // less what was removed, is the whole relation. This has to precede settle, which
            // empties both sets.
            if (!toMany.loaded) {
                toMany.current = toMany.added;
                toMany.removed.forEach([&](ManagedObject* member) { toMany.current.erase(member); });
                toMany.loaded = true;
            }
        }
        settle(storage);
        // The registry hashes an object by its id, so the object is taken out, given its permanent
        // id and put back. Changed in place, it would sit under the old hash and not be found.
        auto owned = m_state.releaseFromRegistry(*object);
        object->m_id = ObjectID::permanent(object->entity(), transaction.permanentKey(*object), m_state.storeTag());
        object->m_lifecycle = Lifecycle::Persistent;
        m_state.adopt(std::move(owned));
        notice.changes.inserted.push_back(object->objectID());
        notice.insertedObjects.push_back(object);
    }
    for (ManagedObject* object : m_set.deleted) {
        object->m_lifecycle = Lifecycle::Removed;
        notice.changes.deleted.push_back(object->objectID());
        notice.deletedObjects.push_back(object);
        // Ownership moves to the graveyard, so pointers to the object held elsewhere stay valid.
        if (auto owned = m_state.releaseFromRegistry(*object))
            m_state.bury(std::move(owned));
    }
    // Rows the write changed beyond the save set's own entries. A row without keys so far is
    // listed as updated; one that has keys only gains the new key, once.
    for (const ExtraUpdate& extra : transaction.extraUpdates()) {
        const ObjectID id = ObjectID::permanent(*extra.entity, extra.key, m_state.storeTag());
        auto& keys = notice.changes.changedKeys[id];
        if (keys.empty())
            notice.changes.updated.push_back(id);
        if (std::find(keys.begin(), keys.end(), extra.changedKey) == keys.end())
            keys.push_back(extra.changedKey);
    }
    // Emptied before did-save is posted, so that changes observers make in response are kept for
    // the next save, and so that turnIntoFaults below does not skip the saved objects.
    m_state.inserted.clear();
    m_state.changed.clear();
    m_state.deleted.clear();
    m_state.didSave.post(notice);
    m_state.core.broadcast(m_state, notice.changes);
    releaseDeleted();
    m_state.turnIntoFaults(notice.insertedObjects);
    m_state.turnIntoFaults(notice.updatedObjects);
}

void ContextSaver::releaseDeleted()
{
    // A saved deletion gives its values up once did-save was read: an undo
    // step that may bring it back holds its snapshot (external content by
    // reference), and nothing else needs them. It reads as empty from now on.
    for (ManagedObject* object : m_set.deleted) {
        auto wanted = m_state.deletionSnapshots.find(object);
        if (wanted != m_state.deletionSnapshots.end()) {
            // The entry is weak: when the undo step is gone the lock gives null, and the values
            // are released like any others.
            auto snapshot = wanted->second.lock();
            m_state.deletionSnapshots.erase(wanted);
            // The row was gone before this save could read it: its values
            // are what an undo step has left.
            if (snapshot && !snapshot->isTaken)
                continue;
        }
        // An object brought back during did-save is no longer Removed and keeps its values.
        if (object->m_lifecycle != ObjectLifecycle::Removed)
            continue;
        // Read again, it gets an empty state (ContextState::makeReleasedStorage).
        object->m_storage.reset();
        object->m_batch.reset();
    }
}

} // namespace Platform::detail
