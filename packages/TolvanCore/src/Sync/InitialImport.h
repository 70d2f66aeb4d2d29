#pragma once

#include <Platform/Result.h>

namespace TolvanCore::Sync {

class ChangeLog;
class RecordMapping;
class SyncStore;

// Brings the objects the store held before sync into the change log: every
// synced object without a link gets one and an insert, applications first,
// then lists, then items.
//
// Thread: the engine's worker, inside a perform block of the sync's context.
// Errors: a failed fetch or save is answered; objects without a record name
// are left out and reported.
class InitialImport {
public:
    InitialImport(SyncStore& store, ChangeLog& changeLog, RecordMapping& mapping);
    InitialImport(const InitialImport&) = delete;
    InitialImport& operator=(const InitialImport&) = delete;

    Platform::Status importAll();

private:
    SyncStore& m_store;
    ChangeLog& m_changeLog;
    RecordMapping& m_mapping;
};

} // namespace TolvanCore::Sync
