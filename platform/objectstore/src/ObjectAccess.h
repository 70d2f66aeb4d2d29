#pragma once

#include "ObjectStorage.h"

#include <Platform/ManagedObject.h>

namespace Platform::detail {

// Slot-level reads for the layer's evaluators and sorters, which must not
// pay a key lookup per object.
struct ObjectAccess {
    static ObjectStorage& storage(const ManagedObject& object) { return object.storage(); }
    // The state of an object known to have one (inserted or changed), its
    // attribute values read or not.
    static ObjectStorage& heldStorage(const ManagedObject& object) { return *object.m_storage; }
    // The state of an object whose attribute values are read, else null.
    static const ObjectStorage* loadedStorage(const ManagedObject& object)
    {
        return object.m_storage && object.m_storage->attributesLoaded ? object.m_storage.get() : nullptr;
    }
    static const Value& attribute(const ManagedObject& object, int slot)
    {
        return object.storage().current[static_cast<std::size_t>(slot)];
    }
    static ManagedObject* toOne(const ManagedObject& object, int slot)
    {
        return object.storage().currentToOne[static_cast<std::size_t>(slot)];
    }
    static bool isLive(const ManagedObject& object) { return object.isLive(); }
    // Whether the object holds any state (loaded values or relationships).
    static bool holdsState(const ManagedObject& object) { return object.m_storage != nullptr; }
    static bool isPendingDelete(const ManagedObject& object)
    {
        return object.m_lifecycle == ObjectLifecycle::Deleted;
    }
    static ContextState* state(const ManagedObject& object) { return object.m_state; }
};

} // namespace Platform::detail
