#pragma once

#include "NoticeList.h"
#include "ObjectPool.h"
#include "ObjectSet.h"
#include "ObjectStorage.h"
#include "StoreConnection.h"
#include "StoreCore.h"

#include <Platform/ContextNotices.h>
#include <Platform/ManagedObject.h>
#include <Platform/PersistentStore.h>
#include <Platform/WeakGuard.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Platform {
class DispatchQueue;
class ManagedObjectContext;
class UndoManager;
} // namespace Platform

namespace Platform::detail {

struct DeletionSnapshot;

// An ObjectSet of unsaved objects that also keeps them per entity: a fetch
// merges the unsaved objects of its entities only, and taking them from
// their entity's set spares it a walk over thousands of unsaved objects of
// others (every item built in a batch looks up its device).
class PendingObjectSet {
public:
    bool insert(ManagedObject* object)
    {
        if (!m_objects.insert(object))
            return false;
        m_byEntity[object->entity().code()].insert(object);
        return true;
    }
    // The object must be alive: its entity is read.
    bool erase(ManagedObject* object)
    {
        if (!m_objects.erase(object))
            return false;
        auto entity = m_byEntity.find(object->entity().code());
        if (entity != m_byEntity.end() && entity->second.erase(object) && entity->second.empty())
            m_byEntity.erase(entity);
        return true;
    }
    bool contains(const ManagedObject* object) const { return m_objects.contains(object); }
    std::size_t size() const { return m_objects.size(); }
    bool empty() const { return m_objects.empty(); }
    void clear()
    {
        m_objects.clear();
        m_byEntity.clear();
    }
    template<typename F>
    void forEach(F&& function) const
    {
        m_objects.forEach(std::forward<F>(function));
    }
    std::vector<ManagedObject*> toVector() const { return m_objects.toVector(); }
    // The objects of one entity, in the order they came; null when none.
    const ObjectSet* objectsOf(int entityCode) const
    {
        auto entity = m_byEntity.find(entityCode);
        return entity == m_byEntity.end() ? nullptr : &entity->second;
    }

private:
    ObjectSet m_objects;
    std::unordered_map<int, ObjectSet> m_byEntity;
};

// The registered objects, one per id, each found by its own id: a map would
// keep a second copy of the id in every entry, and a long-running view
// context holds an entry for every item it has seen. An object's id changes
// only while it is out of the registry. The hash is cheap and cannot throw,
// so the table keeps no copy of it in each entry.
struct RegistryHash {
    using is_transparent = void;
    std::size_t operator()(const ObjectID& id) const noexcept { return id.hash(); }
    std::size_t operator()(const std::unique_ptr<ManagedObject>& object) const noexcept
    {
        return object->objectID().hash();
    }
};
struct RegistryEqual {
    using is_transparent = void;
    static const ObjectID& idOf(const ObjectID& id) { return id; }
    static const ObjectID& idOf(const std::unique_ptr<ManagedObject>& object) { return object->objectID(); }
    template<typename Lhs, typename Rhs>
    bool operator()(const Lhs& lhs, const Rhs& rhs) const
    {
        return idOf(lhs) == idOf(rhs);
    }
};
// Its nodes come from the objects' pool, for the same reason as the objects.
using ObjectRegistry = std::unordered_set<std::unique_ptr<ManagedObject>, RegistryHash, RegistryEqual,
    ObjectPoolAllocator<std::unique_ptr<ManagedObject>>>;

// Everything one context holds: its queue and connection, the objects it
// has registered (one per id), the sets of unsaved and of not yet announced
// changes, its observers. The context's helpers (ObjectLoader,
// ChangeRecorder, FetchExecutor, ContextSaver, ContextMerger) work on it.
//
// Thread: the context's queue only, except `automaticallyMerges` (atomic).
class ContextState {
public:
    ContextState(std::shared_ptr<PersistentStore> store, std::shared_ptr<SqliteConnection> connection,
        DispatchQueue& queue, std::unique_ptr<DispatchQueue> ownedQueue, std::string name);
    ~ContextState();

    // -- identity and wiring --
    ManagedObjectContext* context { nullptr };
    std::shared_ptr<PersistentStore> store;
    StoreCore& core;
    std::shared_ptr<SqliteConnection> connection;
    DispatchQueue* queue;
    std::unique_ptr<DispatchQueue> ownedQueue;
    std::string name;
    UndoManager* undoManager { nullptr };
    std::atomic<bool> automaticallyMerges { false };
    // Used on the context's queue only.
    bool validatesObjects { false };
    // Invalidated when the context goes; callbacks posted to its queue, and
    // its undo actions, check it there.
    WeakGuard<ContextState> lifetime { this };

    // -- objects --
    ObjectRegistry registry;
    std::unordered_map<ManagedObject*, std::unique_ptr<ManagedObject>> graveyard; // Removed and Detached

    // Unsaved changes.
    PendingObjectSet inserted;
    PendingObjectSet deleted;
    PendingObjectSet changed; // persistent objects that may differ from their snapshot
    // Unsaved deletions whose undo step may bring them back after the save.
    std::unordered_map<ManagedObject*, std::weak_ptr<DeletionSnapshot>> deletionSnapshots;

    // Changes not yet announced by objects-did-change.
    ObjectSet pendingInserted;
    ObjectSet pendingUpdated;
    ObjectSet pendingDeleted;
    ObjectSet pendingRefreshed;
    std::vector<ObjectID> pendingDeletedRowIDs; // merged deletions of rows without an object here
    bool processingScheduled { false };
    // While will-save hooks run: objects they change.
    ObjectSet* touchedByHooks { nullptr };

    NoticeList<ObjectsDidChangeNotice> objectsDidChange;
    NoticeList<> willSave;
    NoticeList<DidSaveNotice> didSave;
    NoticeList<DidMergeNotice> didMerge;

    // The registered object for a stored row, made as a fault when new.
    ManagedObject* objectFor(const EntityDescription& entity, qint64 key);
    ManagedObject* registered(const ObjectID& id) const;
    // Takes a new object into the registry (inserted objects, revived ones).
    void adopt(std::unique_ptr<ManagedObject> object);
    std::unique_ptr<ManagedObject> releaseFromRegistry(ManagedObject& object);
    std::unique_ptr<ManagedObject> releaseFromGraveyard(ManagedObject& object);
    void bury(std::unique_ptr<ManagedObject> object);
    // Makes the loaded state of a new object: attribute defaults.
    std::unique_ptr<ObjectStorage> makeStorage(const EntityDescription& entity) const;
    // The state an object reads once it has left the context (its deletion
    // saved): no values, no relations, nothing to load. Made only when such an
    // object is read, so that the objects of saved deletions hold no memory
    // for their values.
    std::unique_ptr<ObjectStorage> makeReleasedStorage(const EntityDescription& entity) const;

    // The objects with no unsaved change give their values back and load
    // them again when next touched (after a save, the saved ones; a results
    // controller, the batches it made longest ago). Their instances stay, so
    // pointers held anywhere keep their identity; stored content (images,
    // long texts) does not stay in memory for objects nobody reads.
    void turnIntoFaults(const std::vector<ManagedObject*>& objects);

    bool hasChanges(const ManagedObject& object) const;
    bool hasAnyChanges() const;
    // Records that an object's values changed, for save and for the next notice.
    void noteChanged(ManagedObject& object);
    void scheduleProcessing();
    void processPendingChanges();

    qint64 storeKey(const ObjectID& id) const; // primary key in this store, or -1
    std::uint32_t storeTag() const { return core.tag; }
    const ManagedObjectModel& model() const { return *core.model; }
};

} // namespace Platform::detail
