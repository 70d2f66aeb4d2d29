#pragma once

#include "Sync/IncomingRecord.h"

#include <Platform/CancelToken.h>
#include <Platform/CloudDatabase.h>
#include <Platform/Result.h>

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace TolvanCore::Sync {

class ChangeLog;
class ChangeProcessor;
class SyncStore;
class WaitingReferences;

// Fetches the zone's changes since the stored token and applies them batch by
// batch: each batch is saved with the token that follows it, so a download
// that stops resumes after the last batch saved. A fetch from the start (the
// token expired) stores only its last token, and then sends up again the
// links of records that did not come.
//
// Thread: the engine's worker, inside a perform block of the sync's context;
// the fetch blocks while its callbacks apply the batches. Errors: the first
// failed save, the zone's error or the request's, in that order.
class ZoneChangeDownload {
public:
    ZoneChangeDownload(std::shared_ptr<Platform::CloudDatabase> database, SyncStore& store, ChangeLog& changeLog,
        WaitingReferences& waiting, ChangeProcessor& processor);
    ZoneChangeDownload(const ZoneChangeDownload&) = delete;
    ZoneChangeDownload& operator=(const ZoneChangeDownload&) = delete;

    Platform::Status download(const Platform::CancelToken& cancel, bool fromStart);

private:
    Platform::Status applyBatch(std::vector<IncomingRecord>& changed, std::vector<Platform::CloudRecordID>& deleted,
        const std::optional<Platform::ServerChangeToken>& token, bool storeTheToken);
    Platform::Status sweepLinksNotOnTheServer(const std::set<QString>& received);

    std::shared_ptr<Platform::CloudDatabase> m_database;
    SyncStore& m_store;
    ChangeLog& m_changeLog;
    WaitingReferences& m_waiting;
    ChangeProcessor& m_processor;
};

} // namespace TolvanCore::Sync
