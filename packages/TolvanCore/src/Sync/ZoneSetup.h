#pragma once

#include <Platform/CancelToken.h>
#include <Platform/CloudDatabase.h>
#include <Platform/Result.h>

#include <memory>

namespace TolvanCore::Sync {

class ChangeLog;
class SyncStore;

// Makes sure the cloud holds the sync's zone and the subscription whose
// notices start a run, then marks sync as set up in the store by its zone's
// change-token row (no token yet: the first download starts from the start).
//
// Thread: the engine's worker; the cloud requests block, the marking runs
// inside a perform block of the sync's context. Errors: the first failed
// request, as its cloud error; the store's save error.
class ZoneSetup {
public:
    ZoneSetup(std::shared_ptr<Platform::CloudDatabase> database, SyncStore& store, ChangeLog& changeLog);
    ZoneSetup(const ZoneSetup&) = delete;
    ZoneSetup& operator=(const ZoneSetup&) = delete;

    Platform::Status makeZone(const Platform::CancelToken& cancel);
    Platform::Status markSetUp();

private:
    std::shared_ptr<Platform::CloudDatabase> m_database;
    SyncStore& m_store;
    ChangeLog& m_changeLog;
};

} // namespace TolvanCore::Sync
