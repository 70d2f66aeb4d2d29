/*
 * Keeps one context's objects and the record of what is unsaved or not yet announced. An object is
 * owned either by the registry, found by id, or by the graveyard, found by address, and the
 * release functions hand ownership over between them. Changes pass through noteChanged, which
 * marks them both for the next save and for the next notice, then queues a single processing run.
 * That run gathers the pending sets into one notice. Values can be dropped and loaded again, but
 * only for persistent objects without unsaved changes.
 */
#include "ContextState.h"

#include <Platform/DispatchQueue.h>
#include <Platform/EntityDescription.h>
#include <Platform/Fatal.h>

namespace Platform::detail {

// core is read from the store member, not from the parameter, which has been moved from by then.
// This relies on store being declared before core in the class.
ContextState::ContextState(std::shared_ptr<PersistentStore> storePointer, std::shared_ptr<SqliteConnection> database,
    DispatchQueue& contextQueue, std::unique_ptr<DispatchQueue> ownQueue, std::string contextName)
    : store(std::move(storePointer))
    , core(store->core())
    , connection(std::move(database))
    , queue(&contextQueue)
    , ownedQueue(std::move(ownQueue))
    , name(std::move(contextName))
{
}

// Defined here because destroying ownedQueue needs the complete DispatchQueue type, which the
// header only declares.
ContextState::~ContextState() = default;

ManagedObject* ContextState::objectFor(const EntityDescription& entity, qint64 key)
{
    const ObjectID id = ObjectID::permanent(entity, key, core.tag);
    if (auto found = registry.find(id); found != registry.end())
        return found->get();
    std::unique_ptr<ManagedObject> object = entity.makeObject();
    // The id is set before the insertion, since the registry hashes by it. No storage is made: the
    // object starts as a fault.
    object->m_id = id;
    object->m_state = this;
    object->m_lifecycle = ObjectLifecycle::Persistent;
    ManagedObject* raw = object.get();
    registry.insert(std::move(object));
    return raw;
}

ManagedObject* ContextState::registered(const ObjectID& id) const
{
    auto found = registry.find(id);
    return found == registry.end() ? nullptr : found->get();
}

void ContextState::adopt(std::unique_ptr<ManagedObject> object)
{
    object->m_state = this;
    // Like assigning in a map: an object already registered under the id goes.
    if (auto found = registry.find(object->m_id); found != registry.end())
        registry.erase(found);
    registry.insert(std::move(object));
}

std::unique_ptr<ManagedObject> ContextState::releaseFromRegistry(ManagedObject& object)
{
    auto found = registry.find(object.m_id);
    // Another instance may be registered under the same id; it must not be released in this one's
    // place.
    if (found == registry.end() || found->get() != &object)
        return nullptr;
    return std::move(registry.extract(found).value());
}

std::unique_ptr<ManagedObject> ContextState::releaseFromGraveyard(ManagedObject& object)
{
    auto found = graveyard.find(&object);
    if (found == graveyard.end())
        return nullptr;
    std::unique_ptr<ManagedObject> owned = std::move(found->second);
    graveyard.erase(found);
    return owned;
}

void ContextState::bury(std::unique_ptr<ManagedObject> object)
{
    ManagedObject* raw = object.get();
    // Keyed by address, so a buried object cannot clash with a newer one registered under the same
    // id.
    graveyard.emplace(raw, std::move(object));
}

std::unique_ptr<ObjectStorage> ContextState::makeStorage(const EntityDescription& entity) const
{
    auto storage = std::make_unique<ObjectStorage>(entity.attributes().size(), entity.toOneRelationships().size(),
        entity.toManyRelationships().size());
    for (const AttributeDescription* attribute : entity.attributes())
        storage->current[static_cast<std::size_t>(attribute->slot)] = attribute->defaultValue;
    return storage;
}

std::unique_ptr<ObjectStorage> ContextState::makeReleasedStorage(const EntityDescription& entity) const
{
    auto released = makeStorage(entity);
    // makeStorage fills in the attribute defaults, which a removed object must not show.
    std::fill(released->current.begin(), released->current.end(), Value());
    for (ToManyState& toMany : released->toMany)
        toMany.loaded = true;
    return released;
}

void ContextState::turnIntoFaults(const std::vector<ManagedObject*>& objects)
{
    for (ManagedObject* object : objects) {
        // Membership in changed is enough to keep the values, even when they are back to the
        // stored ones. A saver therefore has to clear changed before it calls this.
        if (object->m_lifecycle != ObjectLifecycle::Persistent || hasChanges(*object) || changed.contains(object))
            continue;
        object->m_storage.reset();
        object->m_batch.reset();
    }
}

bool ContextState::hasChanges(const ManagedObject& object) const
{
    using Lifecycle = ObjectLifecycle;
    // Inserted and deleted objects count as changed whatever their values, as the row itself has
    // to be written or removed.
    if (object.m_lifecycle == Lifecycle::Inserted || object.m_lifecycle == Lifecycle::Deleted)
        return true;
    // Without storage there are no values that could differ from the store.
    if (object.m_lifecycle != Lifecycle::Persistent || !object.m_storage)
        return false;
    const ObjectStorage& storage = *object.m_storage;
    for (bool changedSlot : storage.changedAttributes) {
        if (changedSlot)
            return true;
    }
    for (bool changedSlot : storage.changedToOne) {
        if (changedSlot)
            return true;
    }
    for (const ToManyState& toMany : storage.toMany) {
        if (!toMany.added.empty() || !toMany.removed.empty())
            return true;
    }
    return false;
}

bool ContextState::hasAnyChanges() const
{
    if (!inserted.empty() || !deleted.empty())
        return true;
    bool any = false;
    // forEach visits the whole set, but once one object has changes the short circuit spares the
    // check for the rest.
    changed.forEach([&](ManagedObject* object) { any = any || hasChanges(*object); });
    return any;
}

void ContextState::noteChanged(ManagedObject& object)
{
    using Lifecycle = ObjectLifecycle;
    // Inserted and deleted objects have sets of their own, so only persistent ones are recorded
    // here.
    if (object.m_lifecycle == Lifecycle::Persistent)
        changed.insert(&object);
    // An object about to be announced as inserted or deleted is not announced as updated as well.
    if (object.isLive() && !pendingInserted.contains(&object) && !pendingDeleted.contains(&object))
        pendingUpdated.insert(&object);
    if (touchedByHooks)
        touchedByHooks->insert(&object);
    scheduleProcessing();
}

void ContextState::scheduleProcessing()
{
    // Many changes in a row share one queued run: after a hundred calls, one callback is waiting.
    if (processingScheduled)
        return;
    processingScheduled = true;
    // The token is captured instead of this, because the context may be gone when the queue gets
    // to the callback; it then does nothing.
    queue->async([token = lifetime.token()] {
        if (ContextState* self = token.get())
            self->processPendingChanges();
    });
}

void ContextState::processPendingChanges()
{
    // Reset first, so a change made by an observer during the post below schedules a new run. When
    // a save calls this directly, the callback already queued usually finds empty sets and
    // returns.
    processingScheduled = false;
    if (pendingInserted.empty() && pendingUpdated.empty() && pendingDeleted.empty() && pendingRefreshed.empty()
        && pendingDeletedRowIDs.empty())
        return;
    ObjectsDidChangeNotice notice;
    notice.inserted = pendingInserted.toVector();
    notice.updated = pendingUpdated.toVector();
    notice.deleted = pendingDeleted.toVector();
    notice.deletedRowIDs = std::move(pendingDeletedRowIDs);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    pendingDeletedRowIDs.clear();
    // Refreshed is the weakest category: an object both updated and refreshed appears only as
    // updated. The test reads the other sets, so it comes before they are cleared.
    pendingRefreshed.forEach([&](ManagedObject* object) {
        if (!pendingInserted.contains(object) && !pendingUpdated.contains(object) && !pendingDeleted.contains(object))
            notice.refreshed.push_back(object);
    });
    // Cleared before the post, so that changes made by observers collect for the next notice and
    // are not lost.
    pendingInserted.clear();
    pendingUpdated.clear();
    pendingDeleted.clear();
    pendingRefreshed.clear();
    objectsDidChange.post(notice);
}

qint64 ContextState::storeKey(const ObjectID& id) const
{
    if (!id.isValid() || id.isTemporary() || id.storeTag() != core.tag)
        return -1;
    return id.key();
}

} // namespace Platform::detail
