#pragma once

#include <Platform/Value.h>

#include <string>
#include <utility>
#include <vector>

namespace Platform {
class ManagedObject;
} // namespace Platform

namespace TolvanCore::Sync {

// The synced values of a stored object before a record is applied to it, to
// put back when the object then fails its checks.
//
// Thread: the engine's worker, inside a perform block of the sync's context.
struct ObjectSnapshot {
    static ObjectSnapshot of(Platform::ManagedObject& object);
    void restore(Platform::ManagedObject& object) const;

    std::vector<std::pair<std::string, Platform::Value>> attributes;
    std::vector<std::pair<std::string, Platform::ManagedObject*>> toOne;
    std::vector<std::pair<std::string, std::vector<Platform::ManagedObject*>>> toMany;
};

} // namespace TolvanCore::Sync
