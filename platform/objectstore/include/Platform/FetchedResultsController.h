#pragma once

#include <Platform/Cancellable.h>
#include <Platform/ChangeDiff.h>
#include <Platform/FetchRequest.h>
#include <Platform/Result.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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
// the object's new index.
class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(FetchedResultsController&) { }
    virtual void controllerDidChangeObject(FetchedResultsController&, ManagedObject&, ResultsChangeType,
        std::optional<std::size_t> /*oldIndex*/, std::optional<std::size_t> /*newIndex*/)
    {
    }
    virtual void controllerDidChangeContent(FetchedResultsController&, const ChangeDiff&) { }
};

// The live, sorted result of one fetch request over one context (one
// section). It follows every change of the context's objects - local edits,
// inserts and deletes, undo, saves, merges of other contexts' saves - at each
// objects-did-change notice, and reports the exact change from the old to the
// new result to its delegate. With a batch size the result costs ids: rows
// load a batch at a time when touched.
//
// Thread: the context's queue only. Destroy it before its context. A long
// result's tables are freed after it on a background queue.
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
    std::size_t numberOfObjects() const { return m_objects.size(); }
    ManagedObject* objectAt(std::size_t index) const { return m_objects.at(index); }
    std::optional<std::size_t> indexOf(const ManagedObject& object) const;
    const std::vector<ManagedObject*>& fetchedObjects() const { return m_objects; }

private:
    struct Plan;
    void contextDidChange(const ObjectsDidChangeNotice& notice);
    std::optional<std::vector<ManagedObject*>> updatedResult(const ObjectsDidChangeNotice& notice);
    bool insertOutsiders(const ObjectsDidChangeNotice& notice);
    void adopt(std::vector<ManagedObject*> objects);
    void report(const std::vector<ManagedObject*>& before, const ChangeDiff& diff);

    ManagedObjectContext& m_context;
    FetchRequest m_request;
    std::unique_ptr<Plan> m_plan;
    std::vector<ManagedObject*> m_objects;
    // The objects of m_objects, kept in step with every change: tells in
    // constant time that a changed object was not shown.
    std::unordered_set<const ManagedObject*> m_members;
    mutable std::unordered_map<const ManagedObject*, std::size_t> m_index; // built on demand
    FetchedResultsControllerDelegate* m_delegate { nullptr };
    AnyCancellable m_subscription;
};

} // namespace Platform
