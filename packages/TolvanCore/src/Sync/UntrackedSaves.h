#pragma once

#include <Platform/ContextNotices.h>
#include <Platform/PersistentHistory.h>
#include <Platform/Result.h>

#include <memory>
#include <string>

namespace Platform {
class ManagedObjectContext;
class PersistentContainer;
} // namespace Platform

namespace TolvanCore::Sync {

class SyncEngine;

// The view context's saves that the change log has not taken in yet, read
// from the store's transaction log. A save writes its entry in that log in
// the same SQL transaction as its changes, so no save is lost to sync: one
// made just before the process died is found at the next start, whether its
// tracking step had run or not.
//
// The place read up to is kept in the store as the "sync" history reader and
// written after the change log was saved. A death in between tracks those
// saves once more, which the change log's merge rules absorb (an insert stays
// an insert, keys join, a delete stays a delete). While sync is off nothing
// follows the log, so it holds nothing back from a trim.
//
// Thread: made, used and destroyed on the sync's worker; the context it
// reads the log through is its own. Errors: a failed read or write answers
// its error and leaves the place where it was, so the next step reads the
// same saves again.
class UntrackedSaves {
public:
    static constexpr const char* kReaderName = "sync";

    // `viewContextName`: the name the view context's saves carry in the log;
    // saves of other contexts (the sync's own among them) are not local
    // changes.
    UntrackedSaves(Platform::PersistentContainer& container, std::string viewContextName);
    ~UntrackedSaves();
    UntrackedSaves(const UntrackedSaves&) = delete;
    UntrackedSaves& operator=(const UntrackedSaves&) = delete;

    // Writes every save since the place into the engine's change log. With
    // no place yet (sync was off until now, or the store was written by a
    // build that kept none) or a log trimmed past it, every synced object
    // without a link is logged as an insert instead.
    Platform::Status trackInto(SyncEngine& engine);
    // Sync switched off: the place is forgotten.
    Platform::Status stopFollowing();

    // One save of the log, as the change log takes it.
    static Platform::SavedChanges savedChangesOf(const Platform::HistoryTransaction& transaction);

private:
    Platform::Status track(SyncEngine& engine);

    std::unique_ptr<Platform::ManagedObjectContext> m_context;
    std::string m_viewContextName;
    bool m_isFollowing { false };
};

} // namespace TolvanCore::Sync
