#pragma once

#include "CloudTestServer.h"
#include "PostgresTestCluster.h"

#include <Platform/PostgresCloudDatabase.h>

#include <map>
#include <vector>

struct pg_conn;

namespace Platform {

// A server on the shared test cluster, as the cloud layer's tests and the
// sync's own drive it. Each server gives its accounts fresh roles of their
// own ("c<n>_<account>", with a password), so tests never see each other's
// rows. Commit notices are heard on a LISTEN connection of the observed
// accounts. Containers are the program's own (PostgresCloudContainer, with
// its listener) for the account containerAccount().
class PostgresTestServer final : public CloudTestServer {
public:
    // A server on `database` of the cluster: "tolvan", set up by the install,
    // or one a test made.
    static Result<std::unique_ptr<PostgresTestServer>> open(const QString& assetCache,
        const QString& database = QStringLiteral("tolvan"));
    ~PostgresTestServer() override;

    PostgresTestCluster& cluster() { return *m_cluster; }
    const QString& databaseName() const { return m_database; }
    // How the role reaches this server's database.
    PostgresServerSettings settings(const QString& role) const { return m_cluster->settings(role, m_database); }
    // The role that stands for `account`, made on first use.
    Result<QString> role(const QString& account);
    QString password(const QString& role) const { return QStringLiteral("pw-") + role; }
    std::shared_ptr<PostgresCloudDatabase> postgresDatabase(const QString& account, const QString& device);

    // CloudTestServer
    std::shared_ptr<CloudDatabase> database(const QString& account, const QString& device) override;
    std::shared_ptr<CloudContainer> container() override;
    QString containerAccount() override;
    bool containersListen() override;
    Status deleteZone(const QString& account, const QString& zone) override;
    Result<std::int64_t> assetCount(const QString& account) override;
    void setMaximumAssetBytes(qint64 bytes) override;
    void setFetchBatchSize(int changes) override;
    void cancelDuringNextWrite(CancelToken token) override;
    void setCommitObserver(
        std::function<void(const QString& account, const QString& zone, const QString& device)> observer) override;
    void deliverNotices() override;

private:
    PostgresTestServer(PostgresTestCluster* cluster, QString database, QString assetCache, int serverNumber);
    // The limits are the client's: every database made gets them.
    void adopt(const std::shared_ptr<PostgresCloudDatabase>& database);
    void setLimits(const LocalCloudLimits& limits);

    PostgresTestCluster* m_cluster;
    QString m_database;
    QString m_assetCache;
    int m_serverNumber;
    std::map<QString, QString> m_roles;
    LocalCloudLimits m_limits;
    std::vector<std::shared_ptr<PostgresCloudDatabase>> m_databases;
    std::function<void(const QString&, const QString&, const QString&)> m_observer;
    std::map<QString, pg_conn*> m_listeners; // by account
};

} // namespace Platform
