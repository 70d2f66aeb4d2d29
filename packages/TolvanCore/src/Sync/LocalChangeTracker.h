#pragma once

#include <Platform/ContextNotices.h>

#include <set>
#include <string>

namespace Platform {
class ManagedObject;
class ObjectID;
} // namespace Platform

namespace TolvanCore::Sync {

class ChangeLog;
class RecordMapping;
class SyncStore;
class WaitingReferences;

// Writes the view context's saves into the change log: an insert for each
// synced object made, the synced keys of each one changed (a change of an
// item's content counts as one of its "data"), a delete for each one gone.
//
// Thread: the engine's worker, inside a perform block of the sync's context.
// Objects without a record name are left out and reported.
class LocalChangeTracker {
public:
    LocalChangeTracker(SyncStore& store, ChangeLog& changeLog, WaitingReferences& waiting, RecordMapping& mapping);
    LocalChangeTracker(const LocalChangeTracker&) = delete;
    LocalChangeTracker& operator=(const LocalChangeTracker&) = delete;

    void noteSaved(const Platform::SavedChanges& changes);

private:
    Platform::ManagedObject* syncedOwner(const Platform::ObjectID& id, std::set<std::string>& keys);
    void trackInsert(Platform::ManagedObject& object);

    SyncStore& m_store;
    ChangeLog& m_changeLog;
    WaitingReferences& m_waiting;
    RecordMapping& m_mapping;
};

} // namespace TolvanCore::Sync
