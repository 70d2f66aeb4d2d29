/*
 * Turns each change to an object into small steps that update its storage, mark it for save and
 * announcement, and register the opposite step for undo. The public operations on relationships
 * combine one-sided writes so that both ends agree; deletion first cuts the relations and then
 * changes the lifecycle. Undo runs the steps backwards through the same private functions, which
 * register their own opposites and so provide redo. Objects that leave the registry move to the
 * context's graveyard, from where restore takes them back.
 */
#include "ChangeRecorder.h"

#include "ContextState.h"
#include "DeletionSnapshot.h"
#include "ObjectLoader.h"
#include "ObjectStorage.h"
#include "StoreLog.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/UndoManager.h>

namespace Platform::detail {

using Lifecycle = ObjectLifecycle;

namespace {

std::size_t slotOf(int slot)
{
    return static_cast<std::size_t>(slot);
}

} // namespace

ObjectStorage& ChangeRecorder::relations(ManagedObject& object)
{
    return ObjectLoader(m_state).relationshipState(object);
}

void ChangeRecorder::registerUndo(std::function<void(ChangeRecorder&)> action)
{
    UndoManager* undoManager = m_state.undoManager;
    if (!undoManager || !undoManager->isUndoRegistrationEnabled())
        return;
    // The action holds plain pointers to objects, which relies on the context keeping removed
    // objects in its graveyard. The token covers the case where the context itself is gone: the
    // step then does nothing. Each replay gets a fresh recorder, so m_deleting starts out empty.
    undoManager->registerUndo([token = m_state.lifetime.token(), action = std::move(action)] {
        ContextState* state = token.get();
        if (!state)
            return;
        ChangeRecorder recorder(*state);
        action(recorder);
    });
}

void ChangeRecorder::setAttribute(ManagedObject& object, const AttributeDescription& attribute, Value value, UndoRecording recording)
{
    writeAttribute(object, attribute, std::move(value), recording);
}

void ChangeRecorder::writeAttribute(ManagedObject& object, const AttributeDescription& attribute, Value value, UndoRecording recording)
{
    ObjectStorage& storage = object.storage();
    const std::size_t slot = slotOf(attribute.slot);
    if (attribute.valuesEqual(storage.current[slot], value))
        return;
    Value previous = std::exchange(storage.current[slot], std::move(value));
    // Compared with the committed value, not the previous one: with 1 committed, writing 2 sets
    // the flag and writing 1 again clears it.
    storage.changedAttributes[slot] = !attribute.valuesEqual(storage.current[slot], storage.committed[slot]);
    if (recording == UndoRecording::Record) {
        registerUndo([target = &object, attribute = &attribute, previous = std::move(previous)](ChangeRecorder& recorder) {
            recorder.writeAttribute(*target, *attribute, previous, UndoRecording::Record);
        });
    }
    m_state.noteChanged(object);
}

// Writes one side only. The caller must bring the inverse into step, or the two objects disagree
// about their relation.
void ChangeRecorder::writeToOne(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject* target)
{
    ObjectStorage& storage = relations(object);
    const std::size_t slot = slotOf(relationship.slot);
    ManagedObject* previous = storage.currentToOne[slot];
    if (previous == target)
        return;
    storage.currentToOne[slot] = target;
    storage.changedToOne[slot] = target != storage.committedToOne[slot];
    registerUndo([object = &object, relationship = &relationship, previous](ChangeRecorder& recorder) {
        recorder.writeToOne(*object, *relationship, previous);
    });
    m_state.noteChanged(object);
}

// Writes one side only and answers whether anything changed; addMember and removeMember touch the
// other side only if it did.
bool ChangeRecorder::writeMembership(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject& member, bool add)
{
    ToManyState& state = relations(object).toMany[slotOf(relationship.slot)];
    // Membership comes from the store for a relation not loaded, so `added`
    // holds only members the store lacks and `removed` only members it has:
    // adding a stored member and removing it again leaves a real removal.
    // When the store cannot say, the change is kept; writing it twice is harmless.
    auto found = ObjectLoader(m_state).isMember(object, relationship, member);
    // An unknown membership is taken as the opposite of what is asked, so the write goes ahead.
    const bool isMember = found ? *found : !add;
    if (add) {
        if (isMember)
            return false;
        // A pending removal is cancelled before an addition is noted. If stored member M was
        // removed, adding it back empties `removed` and leaves `added` alone, so there is nothing
        // to save for M.
        if (!state.removed.erase(&member))
            state.added.insert(&member);
        // `current` is kept up only for a loaded relation; otherwise it would look like a full
        // list while holding just the local additions.
        if (state.loaded)
            state.current.insert(&member);
    } else {
        if (!isMember)
            return false;
        if (!state.added.erase(&member))
            state.removed.insert(&member);
        if (state.loaded)
            state.current.erase(&member);
    }
    registerUndo([object = &object, relationship = &relationship, member = &member, add](ChangeRecorder& recorder) {
        recorder.writeMembership(*object, *relationship, *member, !add);
    });
    m_state.noteChanged(object);
    return true;
}

// Moves a to-one and repairs each end it touches. In a one-to-one with A-X and B-Y, pointing A at
// Y writes A to Y, clears X, clears B as the displaced owner, and points Y at A. The relationship
// must have an inverse, since it is dereferenced unchecked.
void ChangeRecorder::setToOne(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject* target)
{
    ObjectStorage& storage = relations(object);
    ManagedObject* previous = storage.currentToOne[slotOf(relationship.slot)];
    if (previous == target)
        return;
    const RelationshipDescription& inverse = *relationship.inverseRelationship;
    writeToOne(object, relationship, target);
    if (previous) {
        // The old target lets go of the object, but a to-one inverse is cleared only if it still
        // points here.
        if (inverse.isToMany)
            writeMembership(*previous, inverse, object, false);
        else if (relations(*previous).currentToOne[slotOf(inverse.slot)] == &object)
            writeToOne(*previous, inverse, nullptr);
    }
    if (target) {
        if (inverse.isToMany) {
            writeMembership(*target, inverse, object, true);
        } else {
            ManagedObject* displaced = relations(*target).currentToOne[slotOf(inverse.slot)];
            if (displaced && displaced != &object)
                writeToOne(*displaced, relationship, nullptr);
            writeToOne(*target, inverse, &object);
        }
    }
}

void ChangeRecorder::addMember(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject& member)
{
    const RelationshipDescription& inverse = *relationship.inverseRelationship;
    // In a one-to-many relation the member's to-one leads, and setToOne writes this object's set
    // through the inverse. Writing the set here as well would register the change twice.
    if (!inverse.isToMany) {
        // The member's own to-one says where it belongs; moving it there keeps
        // both sides (and its previous owner) in step.
        if (relations(member).currentToOne[slotOf(inverse.slot)] != &object)
            setToOne(member, inverse, &object);
        return;
    }
    if (writeMembership(object, relationship, member, true))
        writeMembership(member, inverse, object, true);
}

void ChangeRecorder::removeMember(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject& member)
{
    const RelationshipDescription& inverse = *relationship.inverseRelationship;
    if (!inverse.isToMany) {
        // A member that points to another owner is left alone, so removing it here cannot cut that
        // other relation.
        if (relations(member).currentToOne[slotOf(inverse.slot)] == &object)
            setToOne(member, inverse, nullptr);
        return;
    }
    if (writeMembership(object, relationship, member, false))
        writeMembership(member, inverse, object, false);
}

void ChangeRecorder::noteInserted(ManagedObject& object)
{
    m_state.inserted.insert(&object);
    m_state.pendingInserted.insert(&object);
    // The undo step is `remove` and not `detach`, because the object may have been saved by the
    // time it runs.
    registerUndo([object = &object](ChangeRecorder& recorder) { recorder.remove(*object); });
    m_state.scheduleProcessing();
}

// Cuts the object's relations, applies its delete rules and then takes the object itself out. The
// lifecycle change is recorded last and so undone first: the object is back before the steps that
// relink it run.
void ChangeRecorder::deleteObject(ManagedObject& object)
{
    // m_deleting stops a cascade that leads back to an object whose deletion is still under way.
    if (!object.isLive() || object.m_lifecycle == Lifecycle::Deleted || m_deleting.contains(&object))
        return;
    m_deleting.insert(&object);
    ObjectLoader loader(m_state);
    for (const RelationshipDescription* relationship : object.entity().relationships()) {
        // A Deny relation is neither cut nor followed here, so its members keep pointing to the
        // object.
        if (relationship->deleteRule == DeleteRule::Deny)
            continue;
        std::vector<ManagedObject*> members;
        if (relationship->isToMany) {
            loader.ensureLoaded(object, *relationship);
            // A copy of the members is taken because removeMember changes the set during the loop,
            // and the cascade below still needs them after the links are cut.
            members = relations(object).toMany[slotOf(relationship->slot)].current.toVector();
            for (ManagedObject* member : members)
                removeMember(object, *relationship, *member);
        } else if (ManagedObject* target = relations(object).currentToOne[slotOf(relationship->slot)]) {
            members.push_back(target);
            setToOne(object, *relationship, nullptr);
        }
        if (relationship->deleteRule == DeleteRule::Cascade) {
            for (ManagedObject* member : members)
                deleteObject(*member);
        }
    }
    // An object never saved has no row to delete, so it is detached; a persistent one waits in
    // `deleted` for the next save.
    if (object.m_lifecycle == Lifecycle::Inserted)
        detach(object);
    else
        markDeleted(object);
    m_deleting.erase(&object);
}

void ChangeRecorder::markDeleted(ManagedObject& object)
{
    if (object.m_lifecycle != Lifecycle::Persistent)
        return;
    object.m_lifecycle = Lifecycle::Deleted;
    m_state.deleted.insert(&object);
    // A deletion replaces an update not yet announced, so listeners are not told of both.
    m_state.pendingUpdated.erase(&object);
    m_state.pendingDeleted.insert(&object);
    // The save that removes the row fills the snapshot while this undo step lives.
    std::shared_ptr<DeletionSnapshot> snapshot;
    if (m_state.undoManager && m_state.undoManager->isUndoRegistrationEnabled()) {
        snapshot = std::make_shared<DeletionSnapshot>();
        m_state.deletionSnapshots[&object] = snapshot;
    }
    // The undo step owns a share of the snapshot and reads it when run, so it sees what a save
    // filled in after the step was registered.
    registerUndo([object = &object, snapshot](ChangeRecorder& recorder) { recorder.restore(*object, snapshot.get()); });
    m_state.scheduleProcessing();
}

void ChangeRecorder::detach(ManagedObject& object)
{
    if (object.m_lifecycle != Lifecycle::Inserted)
        return;
    object.m_lifecycle = Lifecycle::Detached;
    m_state.inserted.erase(&object);
    m_state.pendingUpdated.erase(&object);
    // If the insertion was still unannounced, the two cancel out and nothing is reported.
    // Otherwise listeners know the object and must hear that it is gone.
    if (!m_state.pendingInserted.erase(&object))
        m_state.pendingDeleted.insert(&object);
    // Ownership moves from the registry to the graveyard, so that undo can still reach the object
    // by its pointer.
    if (auto owned = m_state.releaseFromRegistry(object))
        m_state.bury(std::move(owned));
    registerUndo([object = &object](ChangeRecorder& recorder) { recorder.restore(*object); });
    m_state.scheduleProcessing();
}

// Brings an object back according to how far its removal got: marked but unsaved, detached without
// ever having a row, or removed together with its row. Each path registers the step that takes it
// away again.
void ChangeRecorder::restore(ManagedObject& object, const DeletionSnapshot* snapshot)
{
    switch (object.m_lifecycle) {
    case Lifecycle::Deleted:
        object.m_lifecycle = Lifecycle::Persistent;
        m_state.deleted.erase(&object);
        m_state.deletionSnapshots.erase(&object);
        // A deletion not yet announced is reported as an update; one that listeners have seen must
        // come back as an insertion.
        if (m_state.pendingDeleted.erase(&object))
            m_state.pendingUpdated.insert(&object);
        else
            m_state.pendingInserted.insert(&object);
        registerUndo([object = &object](ChangeRecorder& recorder) { recorder.markDeleted(*object); });
        break;
    case Lifecycle::Detached:
    case Lifecycle::Removed: {
        auto owned = m_state.releaseFromGraveyard(object);
        // Without ownership from the graveyard there is nothing to hand to the registry, so the
        // object is left as it is.
        if (!owned)
            return;
        if (object.m_lifecycle == Lifecycle::Removed && snapshot && snapshot->isTaken) {
            // The old row is gone and its key with it, so the object needs a temporary id like any
            // unsaved one.
            object.m_id = ObjectID::makeTemporary(object.entity(), m_state.storeTag());
            restoreValues(object, *snapshot);
        } else if (object.m_lifecycle == Lifecycle::Removed) {
            // Its row is gone: it comes back as a new object with its last values.
            object.m_id = ObjectID::makeTemporary(object.entity(), m_state.storeTag());
            ObjectStorage& storage = object.storage();
            // With no row behind it, nothing may count as committed. A relation whose current
            // members are X and Y gets both in `added` and none in `removed`, so the links are new
            // again.
            std::fill(storage.committed.begin(), storage.committed.end(), Value());
            std::fill(storage.committedToOne.begin(), storage.committedToOne.end(), nullptr);
            for (ToManyState& toMany : storage.toMany) {
                toMany.committed.clear();
                toMany.removed.clear();
                toMany.added = toMany.current;
                toMany.loaded = true;
            }
        }
        object.m_lifecycle = Lifecycle::Inserted;
        m_state.adopt(std::move(owned));
        m_state.inserted.insert(&object);
        if (!m_state.pendingDeleted.erase(&object))
            m_state.pendingInserted.insert(&object);
        else
            m_state.pendingUpdated.insert(&object);
        registerUndo([object = &object](ChangeRecorder& recorder) { recorder.remove(*object); });
        break;
    }
    // The object is already live, so there is nothing to restore and no opposite step to register.
    case Lifecycle::Persistent:
    case Lifecycle::Inserted:
        return;
    }
    m_state.scheduleProcessing();
}

// Builds new storage from the snapshot, leaving the committed side as makeStorage gives it. The
// snapshot must have been taken, which restore checks.
void ChangeRecorder::restoreValues(ManagedObject& object, const DeletionSnapshot& snapshot)
{
    // Its relations were cut before it was deleted; the undo steps recorded
    // before this one bring them back.
    auto storage = m_state.makeStorage(object.entity());
    for (std::size_t slot = 0; slot < snapshot.values.size() && slot < storage->current.size(); ++slot)
        storage->current[slot] = snapshot.values[slot];
    // Content kept outside the row is recorded by hash and read back here. A failed read is logged
    // and the object still returns with its other values.
    for (const auto& [slot, hash] : snapshot.external) {
        if (!m_state.core.external)
            continue;
        auto bytes = m_state.core.external->read(hash);
        if (bytes)
            storage->current[slot] = std::move(*bytes);
        else
            storeLog().write(LogType::Error, "cannot bring back the content of " + object.description().toStdString() + ": " + bytes.error().message);
    }
    // The empty sets are the whole truth for an object without a row; marked as loaded, they are
    // not looked up in the store.
    for (ToManyState& toMany : storage->toMany)
        toMany.loaded = true;
    object.m_storage = std::move(storage);
    object.m_batch.reset();
}

// Picks the way out by the state at the time the step runs: an object saved since its insertion
// goes through the delete rules, and one already gone is left alone.
void ChangeRecorder::remove(ManagedObject& object)
{
    if (object.m_lifecycle == Lifecycle::Inserted)
        detach(object);
    else if (object.m_lifecycle == Lifecycle::Persistent)
        deleteObject(object);
}

} // namespace Platform::detail
