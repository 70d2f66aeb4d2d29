#pragma once

#include <Platform/Cancellable.h>
#include <Platform/ContextNotices.h>
#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>
#include <Platform/PersistentHistory.h>
#include <Platform/Result.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class DispatchQueue;
class ManagedObjectModel;
class PersistentStore;
class UndoManager;

namespace detail {
class ContextState;
}

enum class MergeChanges { Keep, Discard };
// What a failed save does to the context's changes.
enum class OnSaveFailure { KeepChanges, RollBack };

// A scratch pad over the store: the objects one queue works with, their
// unsaved changes, and the operations that fetch, change and save them.
//
// Thread: a context and its objects are used only on the context's queue;
// perform() and performAndWait() get there from anywhere. Inserting,
// deleting, fetching, counting, saving and rolling back off the queue stop
// the process. The view context's queue is the main queue; each background
// context has a serial queue and a database connection of its own. Destroy a
// background context off its own queue (its queue finishes the work already
// posted first), and destroy results controllers before their context.
//
// Changes are announced (objects-did-change) once per queue turn, before
// each save and during each merge; processPendingChanges() announces at once.
//
// Deleting: delete rules apply at once. Nullify takes the object out of its
// relations' inverses, Cascade deletes the related objects too (both
// recorded for undo); Deny is checked at save, which fails while a related
// object remains.
//
// Errors: fetches and saves answer Result; a store error is never an empty
// answer. A failed save rolls its SQL transaction back and leaves the
// context's changes in place for the caller to fix or roll back.
class ManagedObjectContext {
public:
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    DispatchQueue& queue() const;
    // Runs `work` on the context's queue later.
    void perform(std::function<void()> work);
    // Runs `work` on the context's queue and waits; inline when already there.
    void performAndWait(const std::function<void()>& work);

    const std::string& name() const;
    void setName(std::string name);
    const ManagedObjectModel& model() const;
    PersistentStore& store() const;

    // -- objects --
    // The entity must exist and not be abstract (a programming error otherwise).
    ManagedObject* insertNewObject(std::string_view entityName);
    template<typename T>
    T* insertNewObject(std::string_view entityName) { return checkedCast<T>(insertNewObject(entityName)); }
    void deleteObject(ManagedObject& object);
    // The object for an id, as a fault that may find no row when it fires.
    ManagedObject* objectWithID(const ObjectID& id);
    // The object for an id whose row exists; NotFound when it does not.
    Result<ManagedObject*> existingObject(const ObjectID& id);
    // The object if this context holds it already.
    ManagedObject* registeredObject(const ObjectID& id) const;

    // -- fetching (answers include unsaved changes unless the request says no) --
    Result<std::vector<ManagedObject*>> fetch(const FetchRequest& request);
    Result<std::vector<ObjectID>> fetchObjectIDs(const FetchRequest& request);
    Result<std::size_t> count(const FetchRequest& request);

    // -- reading stored values without objects --
    // One stored row: its object's id and the values of the asked key paths
    // in their order (null where the row's entity has no such attribute, or
    // the to-one relationship leads nowhere).
    struct StoredValues {
        ObjectID id;
        std::vector<Value> values;
    };
    // Up to `limit` rows of `entityName` and its sub-entities whose key is
    // above `afterKey`, in key order, read with one query and decoded like
    // loaded objects, but no object is made or registered: a walk of a
    // large store costs values, not objects. The context's unsaved changes
    // do not count. A key path is an attribute of the entity or of one of its
    // sub-entities, a to-one relationship of the entity (its target's id;
    // targets of one kind only), or "relationship.attribute" through such a
    // relationship; any other is an UnknownKey error. A path may begin with
    // a sub-entity's name ("Kind.path"): it is then read for rows of that
    // kind only, and its attributes and relationships count.
    Result<std::vector<StoredValues>> readStoredValues(std::string_view entityName, const std::vector<std::string>& keyPaths,
        std::int64_t afterKey, std::size_t limit);

    // -- changes --
    bool hasChanges() const;
    std::vector<ManagedObject*> insertedObjects() const;
    std::vector<ManagedObject*> updatedObjects() const;
    std::vector<ManagedObject*> deletedObjects() const;
    // Writes every change in one transaction. On failure the transaction is
    // rolled back and the context keeps its changes, or forgets them like
    // rollback() does.
    [[nodiscard]] Status save(OnSaveFailure onFailure = OnSaveFailure::KeepChanges);
    // Forgets every unsaved change and clears the undo manager.
    void rollback();
    // Keep: reload the object's values, keeping its own changes; Discard: drop
    // its changes too and turn it back into a fault.
    void refresh(ManagedObject& object, MergeChanges mode);
    // Forgets every object and change; every object pointer becomes invalid.
    void reset();
    // Posts the objects-did-change notice for the changes since the last one.
    void processPendingChanges();

    // -- undo (the view context records every change while registration is on) --
    void setUndoManager(UndoManager* undoManager);
    UndoManager* undoManager() const;

    // Whether a save runs each object's own checks (validateForInsert and
    // validateForUpdate). Off by default: the application's own saves and a
    // migration keep what they are given; a context that saves outside data
    // (a download) turns it on. Set on the context's queue.
    void setValidatesObjects(bool validates);

    // -- merging other contexts' saves --
    // On: every save of another context of the same store is merged on this
    // context's queue: values it has not changed take the saved ones, values
    // it changed stay (in-memory wins, property by property).
    void setAutomaticallyMergesChanges(bool merges);
    bool automaticallyMergesChanges() const;
    void mergeChanges(const SavedChanges& changes);

    // -- persistent history --
    Result<std::vector<HistoryTransaction>> history(HistoryToken after);
    Result<HistoryToken> currentHistoryToken();
    // Drops the transactions up to and including `upTo`. Asking for the
    // history after an earlier token then fails with HistoryExpired.
    Status deleteHistory(HistoryToken upTo);
    // Readers of the history, kept in the store by name. A registered reader
    // that has never set its token keeps every transaction; registering again
    // keeps the token set before.
    Status registerHistoryReader(const std::string& reader);
    // `reader` has read every transaction up to and including `token`.
    Status setHistoryReaderToken(const std::string& reader, HistoryToken token);
    // Forgets the reader and its token: it no longer holds any transaction
    // back from a trim. Nothing happens for a reader that is not registered.
    Status unregisterHistoryReader(const std::string& reader);
    // Absent while the reader has never set one (or is not registered).
    Result<std::optional<HistoryToken>> historyReaderToken(const std::string& reader);
    // Deletes the transactions every registered reader has read, `batchSize`
    // per SQL transaction; nothing while no reader is registered. Answers the
    // number deleted.
    Result<std::size_t> trimHistory(std::size_t batchSize = kHistoryTrimBatchSize);
    static constexpr std::size_t kHistoryTrimBatchSize = 1000;

    // -- notices, delivered on the context's queue --
    AnyCancellable observeObjectsDidChange(std::function<void(const ObjectsDidChangeNotice&)> observer);
    AnyCancellable observeWillSave(std::function<void()> observer);
    AnyCancellable observeDidSave(std::function<void(const DidSaveNotice&)> observer);
    AnyCancellable observeDidMerge(std::function<void(const DidMergeNotice&)> observer);

private:
    friend class PersistentContainer;
    friend class detail::ContextState;
    friend class MigrationManager;
    friend class FetchedResultsController;
    explicit ManagedObjectContext(std::unique_ptr<detail::ContextState> state);

    template<typename T>
    static T* checkedCast(ManagedObject* object)
    {
        auto* typed = dynamic_cast<T*>(object);
        if (object && !typed)
            failCast(*object);
        return typed;
    }
    [[noreturn]] static void failCast(const ManagedObject& object);
    // Stops the process when called off the context's queue.
    void checkQueue(const char* operation) const;

    std::unique_ptr<detail::ContextState> d;
};

} // namespace Platform
