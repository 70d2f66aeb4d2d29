/*
 * Implements the context, the working set in which objects are made, fetched, changed and saved.
 * The shared ContextState holds the registry that owns the objects, the sets of unsaved changes
 * and the pending sets for the next change notice; the methods here check their arguments and pass
 * the work to a saver, fetcher, loader, merger or recorder built on that state. Much of the work
 * must run on the context's own queue, and the methods that call checkQueue() end the process
 * elsewhere. The history methods go to a HistoryLog, which locks the connection itself.
 */
#include <Platform/ManagedObjectContext.h>

#include "ChangeRecorder.h"
#include "ContextMerger.h"
#include "ContextSaver.h"
#include "ContextState.h"
#include "FetchExecutor.h"
#include "HistoryLog.h"
#include "ObjectLoader.h"
#include "ObjectStorage.h"

#include <Platform/DispatchQueue.h>
#include <Platform/EntityDescription.h>
#include <Platform/Fatal.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/UndoManager.h>

namespace Platform {

using detail::ContextState;
using Lifecycle = detail::ObjectLifecycle;

// The state learns its context before it is registered, so the core does not get to see one
// without the other.
ManagedObjectContext::ManagedObjectContext(std::unique_ptr<ContextState> state)
    : d(std::move(state))
{
    d->context = this;
    d->core.registerContext(*d, d->lifetime.token());
}

ManagedObjectContext::~ManagedObjectContext()
{
    d->core.unregisterContext(*d);
    // Work already posted to a background context's queue runs while the
    // context is still whole; later callbacks find it gone.
    d->ownedQueue.reset();
    d->lifetime.invalidate();
}

void ManagedObjectContext::failCast(const ManagedObject& object)
{
    fatalError("ManagedObjectContext: " + object.description().toStdString() + " is not of the requested class");
}

// Ends the process instead of letting two threads change the same state. Callers on another thread
// go through perform() or performAndWait().
void ManagedObjectContext::checkQueue(const char* operation) const
{
    if (!d->queue->isCurrent())
        fatalError(std::string("ManagedObjectContext: ") + operation + " of context '" + d->name + "' called off its queue");
}

DispatchQueue& ManagedObjectContext::queue() const
{
    return *d->queue;
}

// Returns at once. The work holds a lifetime token instead of relying on `this`: if the context is
// gone when the queue reaches it, the work is dropped.
void ManagedObjectContext::perform(std::function<void()> work)
{
    d->queue->async([token = d->lifetime.token(), work = std::move(work)] {
        if (!token.isExpired())
            work();
    });
}

// The caller waits until the work is done, so the work can be passed by reference and needs no
// lifetime token.
void ManagedObjectContext::performAndWait(const std::function<void()>& work)
{
    d->queue->sync(work);
}

const std::string& ManagedObjectContext::name() const
{
    return d->name;
}

void ManagedObjectContext::setName(std::string name)
{
    d->name = std::move(name);
}

const ManagedObjectModel& ManagedObjectContext::model() const
{
    return d->model();
}

PersistentStore& ManagedObjectContext::store() const
{
    return *d->store;
}

// An unknown or abstract entity is a programming error and ends the process. The returned pointer
// is not the caller's to delete; the context owns the object.
ManagedObject* ManagedObjectContext::insertNewObject(std::string_view entityName)
{
    checkQueue("insert");
    const EntityDescription* entity = d->model().entity(entityName);
    if (!entity)
        fatalError("ManagedObjectContext: no entity named '" + std::string(entityName) + "'");
    if (entity->isAbstract())
        fatalError("ManagedObjectContext: entity " + entity->name() + " is abstract");
    std::unique_ptr<ManagedObject> owned = entity->makeObject();
    ManagedObject* object = owned.get();
    // The id, state and storage are set before adopt() takes the object, so the registry receives
    // a complete one. The id is temporary, as there is no stored row yet.
    object->m_id = ObjectID::makeTemporary(*entity, d->storeTag());
    object->m_lifecycle = Lifecycle::Inserted;
    object->m_storage = d->makeStorage(*entity);
    d->adopt(std::move(owned));
    detail::ChangeRecorder(*d).noteInserted(*object);
    // Comes last: by now the object is registered and noted as inserted, so values set in an
    // awakeFromInsert() override are handled like other changes.
    object->awakeFromInsert();
    return object;
}

void ManagedObjectContext::deleteObject(ManagedObject& object)
{
    checkQueue("delete");
    if (object.m_state != d.get())
        fatalError("ManagedObjectContext: " + object.description().toStdString() + " belongs to another context");
    detail::ChangeRecorder(*d).deleteObject(object);
}

// Does not check here that a row exists, so an answer is no proof of one; existingObject() does
// that. A temporary id is found only while its object is registered, because it has no stored key
// to make an object from. An id from another store gives null.
ManagedObject* ManagedObjectContext::objectWithID(const ObjectID& id)
{
    if (!id.isValid() || id.storeTag() != d->storeTag())
        return nullptr;
    if (ManagedObject* object = d->registered(id))
        return object;
    if (id.isTemporary())
        return nullptr;
    return d->objectFor(id.entity(), id.key());
}

// Answers an object only when it is loaded, newly inserted, or its row was found in the store.
// Otherwise it answers NotFound, or the error of the failed read.
Result<ManagedObject*> ManagedObjectContext::existingObject(const ObjectID& id)
{
    const auto notFound = [&] {
        return objectStoreError(ObjectStoreErrorCode::NotFound, "no object " + id.description().toStdString());
    };
    if (!id.isValid() || id.storeTag() != d->storeTag())
        return notFound();
    ManagedObject* object = d->registered(id);
    // A loaded or inserted object is answered without a query; a registered fault still has to
    // prove that its row exists.
    if (object && (!object->isFault() || object->m_lifecycle == Lifecycle::Inserted))
        return object;
    if (id.isTemporary())
        return notFound();
    detail::ObjectLoader loader(*d);
    // Looks the key up under the root entity, because the row may be of a subentity of the one the
    // id names. The row's own entity code then decides the type, and a row that is not of the id's
    // kind counts as not found.
    auto rows = loader.loadRows(id.entity().root(), { id.key() });
    TOLVAN_TRY(rows);
    auto found = rows->find(id.key());
    if (found == rows->end())
        return notFound();
    const EntityDescription* entity = d->model().entityWithCode(found->second.entityCode);
    if (!entity || !entity->isKindOf(id.entity()))
        return notFound();
    if (!object)
        object = d->objectFor(*entity, id.key());
    // An object without storage can be filled straight from the row just read, which saves a
    // second query.
    if (object->isFault() && !object->m_storage)
        loader.applyToFault(*object, found->second);
    else if (object->isFault())
        loader.fulfill(*object); // keeps the relationship changes it has
    return object;
}

ManagedObject* ManagedObjectContext::registeredObject(const ObjectID& id) const
{
    return d->registered(id);
}

// The request is turned into a plan first, so a request that does not fit the model is answered as
// an error before the executor runs.
Result<std::vector<ManagedObject*>> ManagedObjectContext::fetch(const FetchRequest& request)
{
    checkQueue("fetch");
    auto plan = detail::makeFetchPlan(d->model(), request);
    TOLVAN_TRY(plan);
    return detail::FetchExecutor(*d).fetch(*plan);
}

// Runs a normal fetch, including its queue check, and keeps only the ids. A batch size of 0
// becomes 100 in a copy of the request; a size the caller chose stays.
Result<std::vector<ObjectID>> ManagedObjectContext::fetchObjectIDs(const FetchRequest& request)
{
    FetchRequest idsOnly = request;
    if (idsOnly.fetchBatchSize == 0)
        idsOnly.fetchBatchSize = 100;
    auto objects = fetch(idsOnly);
    TOLVAN_TRY(objects);
    std::vector<ObjectID> ids;
    ids.reserve(objects->size());
    for (ManagedObject* object : *objects)
        ids.push_back(object->objectID());
    return ids;
}

Result<std::size_t> ManagedObjectContext::count(const FetchRequest& request)
{
    checkQueue("count");
    auto plan = detail::makeFetchPlan(d->model(), request);
    TOLVAN_TRY(plan);
    return detail::FetchExecutor(*d).count(*plan);
}

bool ManagedObjectContext::hasChanges() const
{
    return d->hasAnyChanges();
}

std::vector<ManagedObject*> ManagedObjectContext::insertedObjects() const
{
    return d->inserted.toVector();
}

// The changed set can also hold objects that are inserted or deleted, or whose changes have gone
// again, so each one is checked here.
std::vector<ManagedObject*> ManagedObjectContext::updatedObjects() const
{
    std::vector<ManagedObject*> objects;
    d->changed.forEach([&](ManagedObject* object) {
        if (object->m_lifecycle == Lifecycle::Persistent && d->hasChanges(*object))
            objects.push_back(object);
    });
    return objects;
}

std::vector<ManagedObject*> ManagedObjectContext::deletedObjects() const
{
    return d->deleted.toVector();
}

// A rollback after a failed save does not replace the status: the caller still gets the error of
// the save.
Status ManagedObjectContext::save(OnSaveFailure onFailure)
{
    checkQueue("save");
    auto status = detail::ContextSaver(*d).save();
    if (!status && onFailure == OnSaveFailure::RollBack)
        rollback();
    return status;
}

// Takes the objects back to their last committed values and forgets unsaved insertions and
// deletions. The pending sets are adjusted along the way, so the next notice tells observers only
// what differs from what they were last told.
void ManagedObjectContext::rollback()
{
    checkQueue("rollback");
    for (ManagedObject* object : d->inserted.toVector()) {
        object->m_lifecycle = Lifecycle::Detached;
        d->pendingUpdated.erase(object);
        // An insertion still pending was not announced, so taking it out is enough. One already
        // announced is reported as a deletion instead.
        if (!d->pendingInserted.erase(object))
            d->pendingDeleted.insert(object);
        // The object leaves the registry but is buried rather than destroyed here, as callers may
        // still hold pointers to it.
        if (auto owned = d->releaseFromRegistry(*object))
            d->bury(std::move(owned));
    }
    for (ManagedObject* object : d->deleted.toVector()) {
        object->m_lifecycle = Lifecycle::Persistent;
        // The mirror of the step above: a deletion still pending is cancelled, and one already
        // announced is reported as an insertion.
        if (!d->pendingDeleted.erase(object))
            d->pendingInserted.insert(object);
        // Puts the object into the set that the next loop restores, so its values and
        // relationships go back too.
        d->changed.insert(object);
    }
    d->changed.forEach([&](ManagedObject* object) {
        if (!object->m_storage)
            return;
        detail::ObjectStorage& storage = *object->m_storage;
        // Copies the committed values and clears the change flags with them; a flag left set would
        // make changedKeys() name a value that no longer differs.
        storage.current = storage.committed;
        storage.currentToOne = storage.committedToOne;
        std::fill(storage.changedAttributes.begin(), storage.changedAttributes.end(), false);
        std::fill(storage.changedToOne.begin(), storage.changedToOne.end(), false);
        for (detail::ToManyState& toMany : storage.toMany) {
            // Only a loaded to-many has a member list to restore. One that is not loaded holds
            // just its unsaved additions and removals, and clearing those is enough.
            if (toMany.loaded)
                toMany.current = toMany.committed;
            toMany.added.clear();
            toMany.removed.clear();
        }
        // An object about to be announced as inserted again is not reported as refreshed too.
        if (!d->pendingInserted.contains(object)) {
            d->pendingUpdated.erase(object);
            d->pendingRefreshed.insert(object);
        }
    });
    d->inserted.clear();
    d->deleted.clear();
    d->deletionSnapshots.clear();
    d->changed.clear();
    // The recorded undo actions belong to changes that have just been taken back.
    if (d->undoManager)
        d->undoManager->removeAllActions();
    d->scheduleProcessing();
}

// An object of another context is ignored. Discard is left wholly to the merger; the other mode
// goes on below.
void ManagedObjectContext::refresh(ManagedObject& object, MergeChanges mode)
{
    if (object.m_state != d.get())
        return;
    detail::ContextMerger merger(*d);
    if (mode == MergeChanges::Discard) {
        merger.discard(object);
        return;
    }
    // When the merger answers false, the object's id goes through mergeChanges() instead, and no
    // refresh is noted here.
    if (!merger.refresh(object)) {
        mergeChanges(SavedChanges { {}, {}, { object.objectID() }, {} });
        return;
    }
    d->pendingRefreshed.insert(&object);
    d->scheduleProcessing();
}

// Empties the context without scheduling a notice. The registry owns the objects, so pointers
// obtained from this context must not be used afterwards.
void ManagedObjectContext::reset()
{
    checkQueue("reset");
    d->pendingInserted.clear();
    d->pendingUpdated.clear();
    d->pendingDeleted.clear();
    d->pendingRefreshed.clear();
    d->pendingDeletedRowIDs.clear();
    d->inserted.clear();
    d->deleted.clear();
    d->deletionSnapshots.clear();
    d->changed.clear();
    // The sets above hold plain pointers to objects, so they are emptied before the registry and
    // the graveyard let go of them.
    d->registry.clear();
    d->graveyard.clear();
    if (d->undoManager)
        d->undoManager->removeAllActions();
}

void ManagedObjectContext::processPendingChanges()
{
    d->processPendingChanges();
}

// Null is allowed and means no undo: rollback() and reset() test the pointer before they clear its
// actions.
void ManagedObjectContext::setUndoManager(UndoManager* undoManager)
{
    d->undoManager = undoManager;
}

UndoManager* ManagedObjectContext::undoManager() const
{
    return d->undoManager;
}

void ManagedObjectContext::setValidatesObjects(bool validates)
{
    d->validatesObjects = validates;
}

// Written and read through store() and load(), and without a queue check, unlike the object sets.
void ManagedObjectContext::setAutomaticallyMergesChanges(bool merges)
{
    d->automaticallyMerges.store(merges);
}

bool ManagedObjectContext::automaticallyMergesChanges() const
{
    return d->automaticallyMerges.load();
}

void ManagedObjectContext::mergeChanges(const SavedChanges& changes)
{
    detail::ContextMerger(*d).merge(changes);
}

// The HistoryLog is made for this one call. It keeps only references and the store tag, so nothing
// is lost between calls; tokens and the trimmed mark live in the database.
Result<std::vector<HistoryTransaction>> ManagedObjectContext::history(HistoryToken after)
{
    return detail::HistoryLog(*d->connection, d->model(), d->storeTag()).transactionsAfter(after);
}

Result<HistoryToken> ManagedObjectContext::currentHistoryToken()
{
    return detail::HistoryLog(*d->connection, d->model(), d->storeTag()).lastToken();
}

// Does not wait for registered readers; trimHistory() is the one that respects them.
Status ManagedObjectContext::deleteHistory(HistoryToken upTo)
{
    return detail::HistoryLog(*d->connection, d->model(), d->storeTag()).deleteUpTo(upTo);
}

Status ManagedObjectContext::registerHistoryReader(const std::string& reader)
{
    return detail::HistoryLog(*d->connection, d->model(), d->storeTag()).registerReader(reader);
}

Status ManagedObjectContext::setHistoryReaderToken(const std::string& reader, HistoryToken token)
{
    return detail::HistoryLog(*d->connection, d->model(), d->storeTag()).setReaderToken(reader, token);
}

Status ManagedObjectContext::unregisterHistoryReader(const std::string& reader)
{
    return detail::HistoryLog(*d->connection, d->model(), d->storeTag()).unregisterReader(reader);
}

Result<std::optional<HistoryToken>> ManagedObjectContext::historyReaderToken(const std::string& reader)
{
    return detail::HistoryLog(*d->connection, d->model(), d->storeTag()).readerToken(reader);
}

// Runs in batches and releases the connection's mutex between them, so other work on the
// connection can get in. A larger batch size means fewer transactions but a longer wait for a
// save.
Result<std::size_t> ManagedObjectContext::trimHistory(std::size_t batchSize)
{
    return detail::HistoryLog(*d->connection, d->model(), d->storeTag()).trim(batchSize);
}

// As with the other observe methods, the caller receives the AnyCancellable that belongs to this
// one observer.
AnyCancellable ManagedObjectContext::observeObjectsDidChange(std::function<void(const ObjectsDidChangeNotice&)> observer)
{
    return d->objectsDidChange.add(std::move(observer));
}

AnyCancellable ManagedObjectContext::observeWillSave(std::function<void()> observer)
{
    return d->willSave.add(std::move(observer));
}

AnyCancellable ManagedObjectContext::observeDidSave(std::function<void(const DidSaveNotice&)> observer)
{
    return d->didSave.add(std::move(observer));
}

AnyCancellable ManagedObjectContext::observeDidMerge(std::function<void(const DidMergeNotice&)> observer)
{
    return d->didMerge.add(std::move(observer));
}

} // namespace Platform
