#pragma once

#include <Platform/ContextNotices.h>
#include <Platform/Result.h>

#include <unordered_set>
#include <vector>

namespace Platform {
class ManagedObject;
}

namespace Platform::detail {

class ContextState;

// Brings another context's committed save into this context. Objects it
// holds take the stored values of every property they have not changed
// themselves (in-memory wins, property by property); deleted objects leave
// the context; inserted and updated objects are announced, so results
// controllers re-evaluate them. Merging never records undo actions.
//
// A save is merged after it committed, so a later save may have deleted an
// announced row already: such an object is merged as a deletion. A store
// error while checking is logged and the unreadable objects are left out of
// the announcement (a later fetch finds them), never announced empty.
class ContextMerger {
public:
    explicit ContextMerger(ContextState& state)
        : m_state(state)
    {
    }

    void merge(const SavedChanges& changes);
    // Reloads the object's stored values, keeping its own changes. Answers
    // false when its row is gone.
    bool refresh(ManagedObject& object);
    // Drops the object's changes and makes it a fault again.
    void discard(ManagedObject& object);
    // The object's row is gone: it leaves the context (announced as deleted).
    void removeDeleted(ManagedObject& object);
    // A deleted row: its object removed, or its id announced when there is none.
    void forgetRow(const ObjectID& id);

private:
    // The ids among `ids` (permanent ids of this store) that have no row.
    Result<std::unordered_set<ObjectID>> missingRows(const std::vector<ObjectID>& ids);

    ContextState& m_state;
};

} // namespace Platform::detail
