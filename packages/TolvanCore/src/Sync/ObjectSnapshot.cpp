// A stored object's synced values, put back when a record fails its checks.
// Runs on the sync's worker, inside perform blocks of the sync's context.

#include "Sync/ObjectSnapshot.h"

#include "Sync/RecordMapping.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>

#include <algorithm>

namespace TolvanCore::Sync {

using Platform::ManagedObject;

// The targets are kept as raw pointers, so those objects must outlive the snapshot.
ObjectSnapshot ObjectSnapshot::of(ManagedObject& object)
{
    ObjectSnapshot snapshot;
    for (const std::string& key : RecordMapping::keysOf(object)) {
        // A key that names neither an attribute nor a relationship is left out, so restore never
        // touches it.
        if (object.entity().attribute(key))
            snapshot.attributes.emplace_back(key, object.value(key));
        else if (const auto* relationship = object.entity().relationship(key); relationship && relationship->isToMany)
            snapshot.toMany.emplace_back(key, object.objects(key));
        else if (relationship)
            snapshot.toOne.emplace_back(key, object.object(key));
    }
    return snapshot;
}

void ObjectSnapshot::restore(ManagedObject& object) const
{
    // Equal values are skipped, so an object that was not altered sees no setter calls.
    for (const auto& [key, value] : attributes)
        if (object.value(key) != value)
            object.setValue(key, value);
    for (const auto& [key, target] : toOne)
        if (object.object(key) != target)
            object.setObject(key, target);
    // Members are put back by difference: with A and B in the snapshot and B and C now, C is
    // removed, A is added and B is left alone.
    for (const auto& [key, members] : toMany) {
        for (ManagedObject* member : object.objects(key))
            if (std::find(members.begin(), members.end(), member) == members.end())
                object.removeObject(key, *member);
        // A member deleted since the snapshot is not linked again.
        for (ManagedObject* member : members)
            if (!member->isDeleted() && !object.containsObject(key, *member))
                object.addObject(key, *member);
    }
}

} // namespace TolvanCore::Sync
