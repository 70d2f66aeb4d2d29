#pragma once

#include "ObjectSet.h"

#include <Platform/Value.h>

#include <memory>
#include <vector>

namespace Platform::detail {

// A to-many relationship of one object. Its members load on first access;
// until then only the unsaved additions and removals are known.
struct ToManyState {
    bool loaded { false };
    ObjectSet committed; // the store's members when loaded (then kept in step with saves)
    ObjectSet current; // committed + added - removed, when loaded
    ObjectSet added; // since the last save
    ObjectSet removed;
};

// The loaded state of one object: the committed snapshot and the current
// values, slot by slot. Deleting needs an object's relationships only: its
// attribute values (large content among them) stay unread until something
// reads them (attributesLoaded false, attribute slots null).
struct ObjectStorage {
    std::vector<Value> committed;
    std::vector<Value> current;
    std::vector<ManagedObject*> committedToOne;
    std::vector<ManagedObject*> currentToOne;
    std::vector<ToManyState> toMany;
    // Per slot: whether current differs from committed.
    std::vector<bool> changedAttributes;
    std::vector<bool> changedToOne;
    bool attributesLoaded { true };

    ObjectStorage(std::size_t attributes, std::size_t toOne, std::size_t toManyCount)
        : committed(attributes)
        , current(attributes)
        , committedToOne(toOne, nullptr)
        , currentToOne(toOne, nullptr)
        , toMany(toManyCount)
        , changedAttributes(attributes, false)
        , changedToOne(toOne, false)
    {
    }
};

// Objects fetched together, whose rows load together when any one of them
// is first touched.
struct FaultBatch {
    std::vector<ManagedObject*> objects;
    std::size_t references { 0 }; // kept by FaultBatchRef
};

} // namespace Platform::detail
