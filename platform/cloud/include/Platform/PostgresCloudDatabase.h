#pragma once

#include <Platform/CloudDatabase.h>
#include <Platform/CloudRecord.h>
#include <Platform/LocalCloudServer.h>
#include <Platform/PostgresServerSettings.h>

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace Platform {

class PostgresConnection;

// The private database of one PostgreSQL role, through the server functions
// of schema cloud_api (platform/cloud/sql/postgres-schema.sql).
//
// One connection, made on first use on the calling thread (sync's worker)
// and made again after it breaks; calls are serialized by a lock. Every value
// is a bound binary parameter of a constant statement. A cancel sends PQcancel
// to the statement in flight; a request then writes nothing and answers 20.
// Failures are the cloud codes of their SQLSTATE; a connection refused for
// the login answers 9, an unreachable server 3, a failed TLS handshake 4.
class PostgresCloudDatabase final : public CloudDatabase {
public:
    // Called on the thread of the first request and after a lost connection;
    // none when the keyring holds no password (certificate logins never ask).
    using PasswordSource = std::function<std::optional<QString>()>;
    // The server schema this client speaks. A server of another one answers
    // every request with code 18 (IncompatibleVersion).
    static constexpr int kSchemaVersion = 2;
    // The script in platform/cloud/sql that brings a server of the schema
    // before kSchemaVersion to it; an older server runs the ones before first.
    static constexpr const char* kUpgradeScript = "postgres-upgrade-1-to-2.sql";

    PostgresCloudDatabase(PostgresServerSettings settings, PasswordSource password, QString device,
        QString assetCache = {});
    ~PostgresCloudDatabase() override;

    const QString& deviceID() const { return m_device; }
    // Connects when needed and asks the server for the account's state:
    // 1 available, else the error that kept it.
    std::optional<CloudError> checkAccount();

    // CloudDatabase
    CloudModifyResult<QString> modifyZones(const std::vector<QString>& saves, const std::vector<QString>& deletes,
        const CancelToken& cancel) override;
    CloudModifyResult<CloudSubscription> modifySubscriptions(const std::vector<CloudSubscription>& saves,
        const std::vector<QString>& deletes, const CancelToken& cancel) override;
    std::optional<CloudError> fetchZoneChanges(const std::vector<CloudZoneFetch>& zones, const CloudFetchSink& sink,
        const CancelToken& cancel) override;
    CloudRecordsResult modifyRecords(const std::vector<CloudRecord>& saves, const std::vector<CloudRecordID>& deletes,
        const PerRecordCallback& perRecord, const CancelToken& cancel) override;

    // Hooks for tests.
    void setLimits(const LocalCloudLimits& limits);
    LocalCloudLimits limits() const;
    // Runs after each statement was sent and before its answer is read.
    void setSentHook(std::function<void(const char* sql)> hook);

private:
    std::optional<CloudError> connect();
    // Connects when needed and opens a transaction with `sql`.
    std::optional<CloudError> begin(const char* sql, const CancelToken& cancel);
    std::optional<CloudError> rollbackWith(CloudError error);
    std::optional<CloudError> fetchZone(const CloudZoneFetch& request, const CloudFetchSink& sink,
        const CancelToken& cancel, bool& cancelled);
    Result<CloudRecord> recordFromJson(const QJsonObject& row, const std::map<QByteArray, QByteArray>& assets,
        std::vector<QString>& files) const;
    std::optional<CloudError> readAssets(const std::vector<QByteArray>& hashes,
        std::map<QByteArray, QByteArray>& assets, const CancelToken& cancel);

    PostgresServerSettings m_settings;
    PasswordSource m_password;
    QString m_device;
    QString m_assetCache;
    mutable std::mutex m_mutex;
    std::unique_ptr<PostgresConnection> m_connection;
    LocalCloudLimits m_limits;
    std::function<void(const char* sql)> m_sentHook;
};

} // namespace Platform
