#pragma once

#include "Sync/ChangeLog.h"

#include <Platform/CancelToken.h>
#include <Platform/CloudDatabase.h>
#include <Platform/CloudRecord.h>
#include <Platform/Result.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {
class ManagedObject;
} // namespace Platform

namespace TolvanCore::Sync {

class ChangeProcessor;
class RecordMapping;
class SyncAssetFolder;
class SyncStore;

// Sends the change log to the cloud: the records of the objects inserted or
// changed (applications and lists before items, so an item's references
// find them), then the
// deletions, in requests of at most the maximum size. Answers are handled in
// place: a request too large is halved, a record the server changed meanwhile
// is merged and sent again, one deleted elsewhere is brought back. Each
// request's changes leave the log as soon as it succeeded.
//
// Thread: the engine's worker, inside a perform block of the sync's context;
// each request blocks. Errors: the first request that still fails after its
// retries ends the upload with its cloud error.
class LocalChangeUpload {
public:
    LocalChangeUpload(std::shared_ptr<Platform::CloudDatabase> database, SyncStore& store, ChangeLog& changeLog,
        RecordMapping& mapping, ChangeProcessor& processor);
    LocalChangeUpload(const LocalChangeUpload&) = delete;
    LocalChangeUpload& operator=(const LocalChangeUpload&) = delete;

    void setMaximumRecordsPerRequest(int maximum) { m_maxPerRequest = maximum; }
    // Emptied after each request; null: none.
    void setAssetFolder(SyncAssetFolder* folder) { m_assetFolder = folder; }

    Platform::Status upload(const Platform::CancelToken& cancel);

private:
    struct Outgoing {
        Platform::CloudRecord record;
        Platform::ManagedObject* metadata;
        ChangeLog::ChangeType type;
        bool applyAfterSave { false };
    };
    using Deletes = std::vector<std::pair<Platform::CloudRecordID, Platform::ManagedObject*>>;

    std::optional<Outgoing> outgoingFor(Platform::ManagedObject& change);
    Platform::CloudRecord mergeInsert(const Platform::CloudRecord& server, const Platform::CloudRecord& local);
    Platform::CloudRecord freshCopy(const Platform::CloudRecord& record);
    Platform::Status uploadChunk(std::vector<Outgoing> saves, Deletes deletes, const Platform::CancelToken& cancel);
    Platform::Status send(std::vector<Outgoing> saves, Deletes deletes, const Platform::CancelToken& cancel);

    std::shared_ptr<Platform::CloudDatabase> m_database;
    SyncStore& m_store;
    ChangeLog& m_changeLog;
    RecordMapping& m_mapping;
    ChangeProcessor& m_processor;
    SyncAssetFolder* m_assetFolder { nullptr };
    int m_maxPerRequest { 400 };
};

} // namespace TolvanCore::Sync
