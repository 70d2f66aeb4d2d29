#pragma once

#include <TolvanCore/Sync/UnsentKeys.h>

#include <Platform/CancelToken.h>
#include <Platform/CloudDatabase.h>
#include <Platform/ContextNotices.h>
#include <Platform/Result.h>

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class ManagedObjectContext;
class PersistentContainer;
} // namespace Platform

namespace TolvanCore::Sync {

class SyncAssetFolder;

// The record type of each synchronised entity (its entity name), in the
// order import, upload and download apply them: applications, lists, items.
bool isSyncedRecordType(const QString& recordType);
int recordTypeRank(const QString& recordType);

// The name of an item's record: SHA-256 (hex) of its entity name and its
// content bytes, so the same copy on two machines is one record.
QString itemRecordName(const QString& entityName, const QByteArray& content);

// One store's side of sync: the change log, the mapping between objects and
// cloud records, and the steps of a run (import, zone setup, upload,
// download), each blocking.
//
// Thread: made, used and destroyed on one worker thread (never the main
// one); its background context is its own and every save of it is merged
// into the view context before the save returns, with undo registration off.
// Errors: every step answers a Status whose error is of the Cloud domain for
// cloud failures (message ready for the status text) or the store's; remote
// data that does not fit is skipped with a log line, never an error.
// Objects without a record name (never made by our own code) are skipped
// and reported to the crash reporter, once per object in the engine's life.
// Records: a downloaded item's reference to a pinboard or application whose
// record has not come waits in the store (nothing stands in for it) until
// that record comes or goes.
class SyncEngine {
public:
    static constexpr const char* kZoneName = "Main";
    static constexpr const char* kSubscriptionID = "private-changes";

    // Answers the database to talk to; null when no account can be used.
    SyncEngine(Platform::PersistentContainer& container, std::shared_ptr<Platform::CloudDatabase> database,
        std::shared_ptr<UnsentKeys> unsentKeys);
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Writes view-context saves into the change log, in the order they were
    // made, with one save of the log.
    Platform::Status track(const std::vector<Platform::SavedChanges>& saves);
    // Whether no change token is stored (zone setup and import still due).
    bool isSetupNeeded();
    // Links every synced object that has no link and logs it as an insert.
    Platform::Status importAll();
    Platform::Status setUp(const Platform::CancelToken& cancel);
    // Upload, then download; the first failure ends the run.
    Platform::Status run(const Platform::CancelToken& cancel);
    // Forgets links, pending changes and tokens (sync switched off).
    Platform::Status clearBookkeeping();
    // Whether the zone was found gone in the last run (set up again, import
    // and run once more).
    bool zoneWasReset() const { return m_zoneReset; }

    // Seeded from the saving side: how big a request may be.
    void setMaximumRecordsPerRequest(int maximum) { m_maxPerRequest = maximum; }
    // The folder the archives of the current run are packed in, emptied
    // after each request; null between runs (archives then go to the
    // process's private folder). The caller keeps it alive while it is set.
    void setAssetFolder(SyncAssetFolder* folder);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    bool m_zoneReset { false };
    int m_maxPerRequest { 400 };
};

} // namespace TolvanCore::Sync
