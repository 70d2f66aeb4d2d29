#pragma once

#include <Platform/Cancellable.h>
#include <Platform/ChangeDiff.h>
#include <Platform/FetchRequest.h>
#include <Platform/Result.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {

class FetchedResultsController;
class ManagedObject;
class ManagedObjectContext;
struct ObjectsDidChangeNotice;

enum class ResultsChangeType { Insert = 1, Delete = 2, Move = 3, Update = 4 };

// Told how a controller's results changed. Per batch: will-change, then one
// didChangeObject per deletion, insertion, move and update (in that order,
// each list in ChangeDiff's order), then did-change with the whole diff.
// Indexes: Delete and Update old, Insert new, Move both; Update also gives
// the object's new index. The object is null for a row whose object was
// never made (objectAt makes it); an updated object is always given.
class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(FetchedResultsController&) { }
    virtual void controllerDidChangeObject(FetchedResultsController&, ManagedObject*, ResultsChangeType,
        std::optional<std::size_t> /*oldIndex*/, std::optional<std::size_t> /*newIndex*/)
    {
    }
    virtual void controllerDidChangeContent(FetchedResultsController&, const ChangeDiff&) { }
};

// The live, sorted result of one fetch request over one context (one
// section). It follows every change of the context's objects - local edits,
// inserts and deletes, undo, saves, merges of other contexts' saves - at each
// objects-did-change notice, and reports the exact change from the old to the
// new result to its delegate.
//
// With a batch size the result costs keys: the store answers each row's key
// and sort values in one query, and no object is made until one is asked
// for; then the objects of its batch (the rows around it, `fetchBatchSize`
// of them) are made and loaded with one query. Changes are placed by the
// sort values kept with the keys, so following them reads no other row.
// Without a batch size every object is made and loaded by the fetch.
//
// A long batched result (tens of thousands of rows) is read a window at a
// time: the fetch counts the answer and reads its first rows only, and rows
// past them are read when one of them is first asked for. A first show of a
// million-item list thus reads what its first screen shows. A change among
// the rows not read yet is told at their true places, found by counting the
// stored rows between the last row read and each changed one; only a change
// merged from another context whose rows' former places nobody here knows
// is told by their number, as deletions or insertions at their end.
//
// Thread: the context's queue only. Destroy it before its context.
class FetchedResultsController {
public:
    FetchedResultsController(ManagedObjectContext& context, FetchRequest request);
    ~FetchedResultsController();
    FetchedResultsController(const FetchedResultsController&) = delete;
    FetchedResultsController& operator=(const FetchedResultsController&) = delete;

    void setDelegate(FetchedResultsControllerDelegate* delegate) { m_delegate = delegate; }
    // Fetches and starts following changes. An error (bad request, store
    // failure) leaves the result empty.
    [[nodiscard]] Status performFetch();

    const FetchRequest& fetchRequest() const { return m_request; }
    ManagedObjectContext& managedObjectContext() const { return m_context; }
    std::size_t numberOfObjects() const;
    // The object at `index` (< numberOfObjects()), made with its batch when
    // it was not yet. A row whose object another context deleted and this
    // one has not merged yet gives an object that reads as empty.
    ManagedObject* objectAt(std::size_t index);
    // Looks through the rows: linear in the result's length.
    std::optional<std::size_t> indexOf(const ManagedObject& object) const;
    // Every object, each made: for short results.
    std::vector<ManagedObject*> fetchedObjects();

private:
    struct State;
    void contextDidChange(const ObjectsDidChangeNotice& notice);
    void makeObjects(std::size_t first, std::size_t last);
    // Reads rows past the window until at least `wanted` are kept.
    void readRows(std::size_t wanted) const;
    // Adds to `diff` (over `keptBefore` rows kept before the change and
    // `keptAfter` after) the change to the unread rows, now `unread` of them.
    void addUnreadChange(ChangeDiff& diff, std::size_t keptBefore, std::size_t keptAfter, std::size_t unread) const;

    ManagedObjectContext& m_context;
    FetchRequest m_request;
    std::unique_ptr<State> d;
    FetchedResultsControllerDelegate* m_delegate { nullptr };
    AnyCancellable m_subscription;
};

} // namespace Platform
