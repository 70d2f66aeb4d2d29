/*
 * Runs the shared server tests against the process's PostgreSQL cluster, with login roles that
 * belong to one PostgresTestServer. role() turns an account into such a role on first use, and
 * databases, containers and direct SQL then go by it. Opened databases are kept in m_databases so
 * that limits and hooks reach them. Notices are not pushed: setCommitObserver() opens a listening
 * connection for each role known by then, and deliverNotices() reads them, so a test has to use an
 * account before it sets the observer.
 */
#include "PostgresTestServer.h"

#include <Platform/CloudError.h>
#include <Platform/PostgresCloudContainer.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <libpq-fe.h>

#include <poll.h>

#include <atomic>
#include <cstring>

namespace Platform {

namespace {

// Roles belong to the cluster and outlive the server object that added them, so every server takes
// a new number for its role names.
std::atomic<int> g_serverCount { 0 };

const QString kContainerAccount = QStringLiteral("owner");

// Doubles inner quotes for an SQL literal: o'neil becomes 'o''neil'.
QString quoted(const QString& text) { return QLatin1Char('\'') + QString(text).replace("'", "''") + QLatin1Char('\''); }

} // namespace

Result<std::unique_ptr<PostgresTestServer>> PostgresTestServer::open(const QString& assetCache,
    const QString& database)
{
    auto cluster = PostgresTestCluster::shared();
    TOLVAN_TRY(cluster);
    return std::unique_ptr<PostgresTestServer>(
        new PostgresTestServer(*cluster, database, assetCache, ++g_serverCount));
}

PostgresTestServer::PostgresTestServer(PostgresTestCluster* cluster, QString database, QString assetCache,
    int serverNumber)
    : m_cluster(cluster)
    , m_database(std::move(database))
    , m_assetCache(std::move(assetCache))
    , m_serverNumber(serverNumber)
{
}

PostgresTestServer::~PostgresTestServer()
{
    // These are plain libpq connections owned by this object. The cluster is left alone, as it
    // belongs to the process.
    for (auto& [account, connection] : m_listeners)
        PQfinish(connection);
}

Result<QString> PostgresTestServer::role(const QString& account)
{
    if (auto found = m_roles.find(account); found != m_roles.end())
        return found->second;
    // Server 2 and account "owner" give "c2_owner", so two servers can use the same account name
    // without sharing rows.
    const QString name = QStringLiteral("c%1_%2").arg(m_serverNumber).arg(account);
    if (Status added = m_cluster->addUser(name, password(name)); !added)
        return added.error();
    // Stored only after the role was added, so a failed attempt is made again on the next call.
    m_roles.emplace(account, name);
    return name;
}

std::shared_ptr<PostgresCloudDatabase> PostgresTestServer::postgresDatabase(const QString& account,
    const QString& device)
{
    // A role that cannot be added shows up as a null pointer, since the return type has no room
    // for the error.
    auto name = role(account);
    if (!name)
        return nullptr;
    auto database = std::make_shared<PostgresCloudDatabase>(settings(*name),
        [secret = password(*name)] { return std::optional(secret); }, device, m_assetCache);
    adopt(database);
    return database;
}

std::shared_ptr<CloudDatabase> PostgresTestServer::database(const QString& account, const QString& device)
{
    return postgresDatabase(account, device);
}

std::shared_ptr<CloudContainer> PostgresTestServer::container()
{
    auto name = role(kContainerAccount);
    if (!name)
        return nullptr;
    auto container = std::make_shared<PostgresCloudContainer>(settings(*name),
        [secret = password(*name)] { return std::optional(secret); },
        PostgresCloudContainer::Options { .assetCache = m_assetCache, .listener = {} });
    // Adopting the container's database makes later limits and hooks reach it as well. The cast is
    // unchecked and relies on this container handing out a PostgresCloudDatabase.
    adopt(std::static_pointer_cast<PostgresCloudDatabase>(container->privateDatabase()));
    return container;
}

QString PostgresTestServer::containerAccount() { return kContainerAccount; }

bool PostgresTestServer::containersListen()
{
    // Asks the server itself, by role, database and the exact text of the last statement, so that
    // text must stay as the listening code sends it. A failed query counts as not listening.
    auto name = role(kContainerAccount);
    if (!name)
        return false;
    // A listener's connection rests after it had the server listen, its
    // last statement.
    auto listening = m_cluster->superuser("SELECT count(*) FROM pg_stat_activity WHERE usename = " + quoted(*name)
        + " AND datname = " + quoted(m_database)
        + " AND state = 'idle' AND query = 'SELECT cloud_api.listen_for_changes()'");
    return listening && listening->toInt() > 0;
}

void PostgresTestServer::adopt(const std::shared_ptr<PostgresCloudDatabase>& database)
{
    // A database opened after a limit was set gets it here, so the order of the two does not
    // matter.
    database->setLimits(m_limits);
    m_databases.push_back(database);
}

void PostgresTestServer::setLimits(const LocalCloudLimits& limits)
{
    m_limits = limits;
    for (const auto& database : m_databases)
        database->setLimits(limits);
}

Status PostgresTestServer::deleteZone(const QString& account, const QString& zone)
{
    auto name = role(account);
    TOLVAN_TRY(name);
    // As the superuser, who passes row-level security; the asset rows stay
    // as they would after another device's zone delete took its records.
    auto done = m_cluster->superuser(
        "DELETE FROM cloud_data.zone WHERE owner = " + quoted(*name) + " AND name = " + quoted(zone), m_database);
    if (!done)
        return done.error();
    return {};
}

Result<std::int64_t> PostgresTestServer::assetCount(const QString& account)
{
    auto name = role(account);
    TOLVAN_TRY(name);
    auto count
        = m_cluster->superuser("SELECT count(*) FROM cloud_data.asset WHERE owner = " + quoted(*name), m_database);
    TOLVAN_TRY(count);
    return count->toLongLong();
}

void PostgresTestServer::setMaximumAssetBytes(qint64 bytes)
{
    // Starts from the stored limits, so setting the asset size keeps an earlier batch size.
    LocalCloudLimits limits = m_limits;
    limits.maximumAssetBytes = bytes;
    setLimits(limits);
}

void PostgresTestServer::setFetchBatchSize(int changes)
{
    LocalCloudLimits limits = m_limits;
    limits.fetchBatchSize = changes;
    setLimits(limits);
}

void PostgresTestServer::cancelDuringNextWrite(CancelToken token)
{
    // Only databases opened so far get the hook, so the one that will write has to be opened
    // before this call.
    for (const auto& database : m_databases) {
        database->setSentHook([token](const char* sql) {
            // While the server runs modify_records: PQcancel reaches it mid-statement.
            if (std::strstr(sql, "modify_records"))
                token.cancel();
        });
    }
}

void PostgresTestServer::setCommitObserver(
    std::function<void(const QString& account, const QString& zone, const QString& device)> observer)
{
    m_observer = std::move(observer);
    for (const auto& [account, name] : m_roles) {
        // A later call replaces the observer but keeps the open connections: after accounts a and
        // b, a call that also finds c opens just one more.
        if (m_listeners.contains(account))
            continue;
        const PostgresServerSettings settings = this->settings(name);
        // The first arg() fills %1; the call with four values then fills %2 to %5 in one pass, so
        // a percent sign in one value is not taken for a marker.
        const QByteArray uri = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4 "
                                              "sslmode=verify-full sslrootcert=%5")
                                   .arg(settings.port)
                                   .arg(m_database, name, password(name), settings.rootCertificate)
                                   .toUtf8();
        PGconn* connection = PQconnectdb(uri.constData());
        PQclear(PQexec(connection, "SELECT cloud_api.listen_for_changes()"));
        m_listeners.emplace(account, connection);
    }
}

void PostgresTestServer::deliverNotices()
{
    // NOTIFY is sent at commit, which came before the request returned; a
    // short wait covers its way through the loopback.
    for (const auto& [account, connection] : m_listeners) {
        // Waits at most 300 milliseconds for each connection, so two silent accounts cost about
        // 600.
        pollfd wait { PQsocket(connection), POLLIN, 0 };
        ::poll(&wait, 1, 300);
        PQconsumeInput(connection);
        // One read can bring several notices, so they are taken until none is left. Without an
        // observer they are still consumed, and a later observer does not get them.
        while (PGnotify* notice = PQnotifies(connection)) {
            // The payload is copied before the notice is freed. Text that is not a JSON object
            // gives empty zone and device strings.
            const QJsonObject payload = QJsonDocument::fromJson(QByteArray(notice->extra)).object();
            PQfreemem(notice);
            if (m_observer)
                m_observer(account, payload.value("zone").toString(), payload.value("device").toString());
        }
    }
}

} // namespace Platform
