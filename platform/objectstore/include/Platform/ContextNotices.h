#pragma once

#include <Platform/ObjectID.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {

class ManagedObject;

// What a context's objects went through since it last processed its pending
// changes (at the end of each queue turn, before a save, during a merge).
// Objects belong to the posting context. Deleted objects stay readable.
struct ObjectsDidChangeNotice {
    std::vector<ManagedObject*> inserted;
    std::vector<ManagedObject*> updated;
    std::vector<ManagedObject*> deleted;
    // Objects whose values a merge or refresh replaced with the store's.
    std::vector<ManagedObject*> refreshed;
    // Rows another context's save deleted that this context had made no
    // object for: a results controller may list them by key.
    std::vector<ObjectID> deletedRowIDs;

    bool isEmpty() const
    {
        return inserted.empty() && updated.empty() && deleted.empty() && refreshed.empty() && deletedRowIDs.empty();
    }
};

// What one save wrote, by id: a plain value that crosses threads. Inserted
// ids are the permanent ones.
struct SavedChanges {
    std::vector<ObjectID> inserted;
    std::vector<ObjectID> updated;
    std::vector<ObjectID> deleted;
    // Keys each updated object changed.
    std::unordered_map<ObjectID, std::vector<std::string>> changedKeys;

    bool isEmpty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

// Posted by the saving context after its transaction committed. The objects
// are the saving context's own.
struct DidSaveNotice {
    SavedChanges changes;
    std::vector<ManagedObject*> insertedObjects;
    std::vector<ManagedObject*> updatedObjects;
    std::vector<ManagedObject*> deletedObjects;
};

// Posted by a context after it merged another context's save.
struct DidMergeNotice {
    std::vector<ObjectID> inserted;
    std::vector<ObjectID> updated;
    std::vector<ObjectID> deleted;
};

} // namespace Platform
