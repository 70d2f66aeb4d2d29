#pragma once

#include <Platform/ContextNotices.h>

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

private:

    ContextState& m_state;
};

} // namespace Platform::detail
