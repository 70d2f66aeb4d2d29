#pragma once

#include "LocalCloudFields.h"
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>
#include <Platform/SqliteTransaction.h>

#include <Platform/CloudDatabase.h>
#include <Platform/LocalCloudServer.h>

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Platform {

// The rules of the embedded server over one connection. Every call runs under
// the server's lock, on the caller's thread; the engine calls back nobody.
class LocalCloudEngine {
public:
    LocalCloudEngine(SqliteConnection& connection, QString assetCache);

    LocalCloudLimits limits;
    std::function<CloudTimestamp()> clock;

    struct Zone {
        std::int64_t id { 0 };
        QString name;
        QString epoch;
        std::int64_t sequence { 0 };
    };
    Result<std::optional<Zone>> zone(const QString& account, const QString& name);

    CloudModifyResult<QString> modifyZones(const QString& account, const std::vector<QString>& saves,
        const std::vector<QString>& deletes);
    CloudModifyResult<CloudSubscription> modifySubscriptions(const QString& account,
        const std::vector<CloudSubscription>& saves, const std::vector<QString>& deletes);
    Result<bool> hasContentAvailableSubscription(const QString& account);

    // An asset read from its file before the write transaction begins.
    struct UploadedAsset {
        QByteArray hash;
        QByteArray bytes;
    };
    struct PreparedSave {
        const CloudRecord* record { nullptr };
        std::map<QString, UploadedAsset> assets; // by field key
        std::optional<CloudError> error;
    };
    // Checks limits and names and reads the assets; no database access and
    // no engine state, so it runs outside the server's lock.
    static std::optional<CloudError> prepareSaves(const LocalCloudLimits& limits,
        const std::vector<CloudRecord>& saves, const std::vector<CloudRecordID>& deletes,
        std::vector<PreparedSave>& prepared);

    // Rules 5-8 inside a write transaction the caller opened; on success the
    // writes are made but not committed. `errors` holds one entry per item,
    // saves then deletes.
    struct WriteOutcome {
        std::vector<CloudRecord> saved;
        std::vector<CloudRecordID> deleted;
        std::vector<std::optional<CloudError>> itemErrors;
        std::vector<QString> changedZones;
        // Assets of the server records in conflicts; removed when the request returns.
        std::vector<QString> temporaryFiles;
        bool failed { false };
    };
    Result<WriteOutcome> writeRecords(const QString& account, const QString& device,
        std::vector<PreparedSave>& saves, const std::vector<CloudRecordID>& deletes);

    // One batch of a zone fetch, read in one snapshot by the caller.
    struct FetchedChange {
        CloudRecordID recordID;
        QString recordType;
        std::int64_t sequence { 0 };
        std::optional<CloudRecord> record; // none: deleted
        std::vector<QString> assetFiles; // removed after the record's callback
    };
    struct FetchBatch {
        std::vector<FetchedChange> changes;
        bool moreComing { false };
        std::int64_t zoneSequence { 0 };
    };
    Result<FetchBatch> readBatch(const Zone& zone, std::int64_t afterSequence);

    Status removeUnreferencedAssets(const QString& account, const std::vector<std::int64_t>& candidates);
    Status deleteZone(const QString& account, const QString& zone);
    Result<std::int64_t> assetCount(const QString& account);

private:
    // A record's row as it is before the request writes it.
    struct LiveRow {
        QString type;
        bool deleted { false };
        QString tag;
        QByteArray fields;
        std::int64_t created { 0 };
        std::int64_t modified { 0 };
        QString device;
    };
    Result<std::optional<LiveRow>> liveRow(std::int64_t zoneID, const QString& name);
    // "If server record unchanged": none when the save may go ahead.
    Result<std::optional<CloudError>> condition(const Zone& zone, const CloudRecord& record,
        const std::optional<LiveRow>& live, std::vector<QString>& files);
    Result<CloudRecord> serverRecord(const Zone& zone, const QString& name, const LiveRow& live,
        std::vector<QString>& files);
    Result<CloudRecord> writeSave(const QString& account, const QString& device, Zone& zone, const PreparedSave& save,
        const std::optional<LiveRow>& live, CloudTimestamp now, std::vector<std::int64_t>& assetCandidates);
    Status linkAssets(const QString& account, const Zone& zone, const QString& name, const StoredFields& fields,
        const PreparedSave& save);
    Status dropAssetLinks(std::int64_t zoneID, const QString& name, std::vector<std::int64_t>& assetCandidates);
    Status writeTombstone(Zone& zone, const QString& name, const QString& device, CloudTimestamp now,
        std::vector<std::int64_t>& assetCandidates);
    Result<std::int64_t> storeAsset(const QString& account, const UploadedAsset& asset);
    Result<QString> materializeAsset(std::int64_t zoneID, const QByteArray& hash, std::vector<QString>& files);

    SqliteConnection& m_db;
    QString m_assetCache;
};

} // namespace Platform
