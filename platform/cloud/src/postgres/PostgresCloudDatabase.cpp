/*
 * Runs cloud operations as transactions on a single PostgreSQL connection, opened on first use and
 * guarded by m_mutex. An operation takes the lock, lets begin() connect and open the transaction,
 * calls cloud_api functions with JSON parameters, then commits or rolls back. A connection found
 * unusable is dropped, so that the next begin() opens a fresh one. Rows read from the server
 * become records here, with their assets written to short-lived files in a cache folder.
 */
#include <Platform/PostgresCloudDatabase.h>

#include "LocalCloudEngine.h"
#include "PostgresConnection.h"
#include "PostgresFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUuid>

#include <set>

#include <sys/stat.h>

namespace Platform {

namespace {

CloudError cancelledError() { return makeCloudError(CloudErrorCode::OperationCancelled); }

QString defaultAssetCache()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tolvan/CloudAssets");
}

QByteArray compact(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// Reads a 64-bit integer sent as a JSON string. A missing value, a plain JSON number or text that
// is no integer gives 0.
qint64 decimal(const QJsonValue& value) { return value.toString().toLongLong(); }

// Both schemas and what brings them together, for the log: an older server
// is its administrator's to upgrade, one step at a time; a newer one needs a
// newer client.
std::string versionMismatch(std::int64_t server)
{
    std::string text = "the server speaks schema " + std::to_string(server) + ", this client schema "
        + std::to_string(PostgresCloudDatabase::kSchemaVersion);
    if (server > PostgresCloudDatabase::kSchemaVersion)
        return text + "; update this client";
    // connect() passes 0 when the version query did not give exactly one row; no upgrade script
    // can be named for that.
    if (server < 1)
        return text;
    // For a server at 3 and a client at 5 this names postgres-upgrade-3-to-4.sql and adds the hint
    // about later upgrades, since 4 < 5. For a server at 4 the hint is left out.
    return text + "; upgrade the server with postgres-upgrade-" + std::to_string(server) + "-to-"
        + std::to_string(server + 1) + ".sql"
        + (server + 1 < PostgresCloudDatabase::kSchemaVersion ? " and the upgrades after it" : "");
}

} // namespace

PostgresCloudDatabase::PostgresCloudDatabase(PostgresServerSettings settings, PasswordSource password,
    QString device, QString assetCache)
    : m_settings(std::move(settings))
    , m_password(std::move(password))
    , m_device(std::move(device))
    , m_assetCache(assetCache.isEmpty() ? defaultAssetCache() : std::move(assetCache))
{
}

PostgresCloudDatabase::~PostgresCloudDatabase() = default;

void PostgresCloudDatabase::setLimits(const LocalCloudLimits& limits)
{
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

LocalCloudLimits PostgresCloudDatabase::limits() const
{
    std::lock_guard lock(m_mutex);
    return m_limits;
}

void PostgresCloudDatabase::setSentHook(std::function<void(const char* sql)> hook)
{
    std::lock_guard lock(m_mutex);
    // Kept as well as passed on, because connect() gives it to each connection opened later.
    m_sentHook = std::move(hook);
    if (m_connection)
        m_connection->setSentHook(m_sentHook);
}

// The caller must hold m_mutex. Returns at once while the connection is usable; otherwise it opens
// a new one, and asks for the password again if the settings need one.
std::optional<CloudError> PostgresCloudDatabase::connect()
{
    if (m_connection && m_connection->isUsable())
        return std::nullopt;
    m_connection.reset();
    std::optional<QString> password;
    if (!m_settings.usesClientCertificate() && !m_settings.isUnixSocket()) {
        password = m_password ? m_password() : std::nullopt;
        if (!password)
            return makeCloudError(CloudErrorCode::NotAuthenticated,
                "no password in the keyring; store one with tolvan sync-password or log in by client certificate");
    }
    std::optional<CloudError> error;
    auto connection = PostgresConnection::open(m_settings, password, error);
    // Comes before the check for a failed open, so this copy is overwritten whether or not the
    // connection came up.
    if (password)
        password->fill(QLatin1Char('\0'));
    if (!connection)
        return error;
    PostgresResult version;
    if (auto failed = connection->exec("SELECT cloud_api.schema_version()", {}, version, {}))
        return failed;
    const std::int64_t serverVersion = PQntuples(version.get()) == 1 ? postgresInt4(version.get(), 0, 0) : 0;
    if (serverVersion != kSchemaVersion)
        return makeCloudError(CloudErrorCode::IncompatibleVersion, versionMismatch(serverVersion));
    // Set only after the version query, so the hook does not hear of it. The connection is stored
    // last: one with the wrong schema is never kept, and the next call checks again.
    connection->setSentHook(m_sentHook);
    m_connection = std::move(connection);
    return std::nullopt;
}

// Returns the error it was given, even when the rollback fails, so callers may dereference the
// result without a check.
std::optional<CloudError> PostgresCloudDatabase::rollbackWith(CloudError error)
{
    if (m_connection) {
        // Sent without the cancel token, so a cancelled operation can still roll back. If ROLLBACK
        // fails, the state of the transaction is unknown and the connection is dropped.
        if (m_connection->command("ROLLBACK", {}) || !m_connection->isUsable())
            m_connection.reset();
    }
    return error;
}

// The caller must hold m_mutex. On success m_connection is set and a transaction is open, which
// the caller has to commit or roll back.
std::optional<CloudError> PostgresCloudDatabase::begin(const char* sql, const CancelToken& cancel)
{
    if (auto failed = connect())
        return failed;
    auto error = m_connection->command(sql, cancel);
    // An error on a connection that still works, or one after a cancel, is not retried.
    if (error && !m_connection->isUsable() && !cancel.isCancelled()) {
        // A connection the server dropped while it was idle (a restart, a
        // lost route) shows only now; nothing was sent yet, so one fresh
        // connection may begin again.
        m_connection.reset();
        if (auto failed = connect())
            return failed;
        error = m_connection->command(sql, cancel);
    }
    if (error && !m_connection->isUsable())
        m_connection.reset();
    return error;
}

std::optional<CloudError> PostgresCloudDatabase::checkAccount()
{
    std::lock_guard lock(m_mutex);
    if (auto failed = begin("BEGIN READ ONLY", {}))
        return failed;
    PostgresResult status;
    if (auto failed = m_connection->exec("SELECT cloud_api.account_status()", {}, status, {}))
        return rollbackWith(*failed);
    // Committed before the answer is judged, so the return for a role that is no user leaves no
    // transaction open.
    if (auto failed = m_connection->command("COMMIT", {}))
        return rollbackWith(*failed);
    if (PQntuples(status.get()) != 1 || postgresInt4(status.get(), 0, 0) != 1)
        return makeCloudError(CloudErrorCode::NotAuthenticated, "the role is not a Tolvan user");
    return std::nullopt;
}

namespace {

// Runs `statements` in the transaction the caller began; the items are
// answered as a whole.
template<typename Item>
CloudModifyResult<Item> smallChange(PostgresConnection& connection, const CancelToken& cancel,
    const std::vector<std::pair<const char*, QByteArray>>& statements, CloudModifyResult<Item> success)
{
    // Stays without items on every failure path, so a rolled-back change never reports some of its
    // items as done.
    CloudModifyResult<Item> result;
    for (const auto& [sql, json] : statements) {
        PostgresResult ignored;
        if (auto failed = connection.exec(sql, PostgresParams().json(json), ignored, cancel)) {
            (void)connection.command("ROLLBACK", {});
            result.error = failed;
            return result;
        }
    }
    // The last point where a cancel counts. COMMIT runs without the token, as breaking it off
    // could leave unclear whether the change was stored.
    if (cancel.isCancelled()) {
        (void)connection.command("ROLLBACK", {});
        result.error = cancelledError();
        return result;
    }
    if (auto failed = connection.command("COMMIT", {})) {
        result.error = failed;
        return result;
    }
    return success;
}

} // namespace

CloudModifyResult<QString> PostgresCloudDatabase::modifyZones(const std::vector<QString>& saves,
    const std::vector<QString>& deletes, const CancelToken& cancel)
{
    // Checked before the lock, so a call already cancelled neither waits for another operation nor
    // connects.
    if (cancel.isCancelled())
        return { {}, {}, cancelledError() };
    std::lock_guard lock(m_mutex);
    if (auto failed = begin("BEGIN", cancel))
        return { {}, {}, failed };
    QJsonArray saved;
    QJsonArray deleted;
    for (const auto& zone : saves)
        saved.append(zone);
    for (const auto& zone : deletes)
        deleted.append(zone);
    // Saves go before deletes in one transaction, so both take effect or neither does. An empty
    // list is still sent, as [].
    auto result = smallChange<QString>(*m_connection, cancel,
        { { "SELECT cloud_api.save_zones($1)", compact(saved) },
            { "SELECT cloud_api.delete_zones($1)", compact(deleted) } },
        { saves, deletes, std::nullopt });
    // smallChange holds only a reference to the connection, so dropping a broken one is left to
    // its caller.
    if (result.error && !m_connection->isUsable())
        m_connection.reset();
    return result;
}

CloudModifyResult<CloudSubscription> PostgresCloudDatabase::modifySubscriptions(
    const std::vector<CloudSubscription>& saves, const std::vector<QString>& deletes, const CancelToken& cancel)
{
    if (cancel.isCancelled())
        return { {}, {}, cancelledError() };
    std::lock_guard lock(m_mutex);
    if (auto failed = begin("BEGIN", cancel))
        return { {}, {}, failed };
    QJsonArray saved;
    QJsonArray deleted;
    for (const auto& subscription : saves)
        saved.append(QJsonObject {
            { "id", subscription.subscriptionID }, { "contentAvailable", subscription.contentAvailable } });
    for (const auto& id : deletes)
        deleted.append(id);
    // Same order and same all-or-nothing rule as in modifyZones.
    auto result = smallChange<CloudSubscription>(*m_connection, cancel,
        { { "SELECT cloud_api.save_subscriptions($1)", compact(saved) },
            { "SELECT cloud_api.delete_subscriptions($1)", compact(deleted) } },
        { saves, deletes, std::nullopt });
    if (result.error && !m_connection->isUsable())
        m_connection.reset();
    return result;
}

// Adds the assets named by hashes to the map. It runs inside the caller's transaction and leaves
// the rollback to the caller when it fails.
std::optional<CloudError> PostgresCloudDatabase::readAssets(const std::vector<QByteArray>& hashes,
    std::map<QByteArray, QByteArray>& assets, const CancelToken& cancel)
{
    QJsonArray wanted;
    // The set removes duplicates and the map lookup skips what is already there: for hashes A, A,
    // B with B in the map, only A is asked for.
    for (const auto& hash : std::set<QByteArray>(hashes.begin(), hashes.end())) {
        if (!assets.contains(hash))
            wanted.append(QString::fromLatin1(hash.toHex()));
    }
    if (wanted.isEmpty())
        return std::nullopt;
    PostgresResult rows;
    if (auto failed = m_connection->exec(
            "SELECT sha256, data FROM cloud_api.get_assets($1)", PostgresParams().json(compact(wanted)), rows, cancel))
        return failed;
    // The hash column holds hex text; decoding it gives the same raw bytes as the keys in hashes.
    // A hash the server does not return is no error here but fails later in recordFromJson.
    for (int row = 0; row < PQntuples(rows.get()); ++row)
        assets.emplace(QByteArray::fromHex(postgresBytes(rows.get(), row, 0)), postgresBytes(rows.get(), row, 1));
    return std::nullopt;
}

// Adds to files the path of each asset file it creates. The caller must delete them, also when
// this returns an error.
Result<CloudRecord> PostgresCloudDatabase::recordFromJson(const QJsonObject& row,
    const std::map<QByteArray, QByteArray>& assets, std::vector<QString>& files) const
{
    CloudRecord record(row.value("type").toString(),
        CloudRecordID { row.value("name").toString(), row.value("zone").toString() });
    const QJsonObject fields = row.value("fields").toObject();
    auto assetPath = [&](const QByteArray& hash) -> Result<QString> {
        auto found = assets.find(hash);
        if (found == assets.end())
            return cloudLayerError(CloudErrorCode::InternalError, "kept asset is missing");
        // Our own name in the user's private folder, never anything the server holds.
        if (!QFileInfo(m_assetCache).isDir()) {
            // Reached only when the folder does not exist yet; a folder already there keeps its
            // mode.
            if (!QDir().mkpath(m_assetCache) || ::chmod(QFile::encodeName(m_assetCache).constData(), 0700) != 0)
                return cloudLayerError(CloudErrorCode::InternalError, "asset cache: folder");
        }
        const QString path = m_assetCache + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
        QFile file(path);
        // NewOnly makes the open fail if the name exists, so no existing file is overwritten. Only
        // the owner may read or write the new one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return cloudLayerError(CloudErrorCode::InternalError, "asset cache: create failed");
        // Listed before the write, so a file left half written is also deleted by the caller.
        files.push_back(path);
        // QFile buffers its writes, so a full disk may show only at the flush.
        if (file.write(found->second) != found->second.size() || !file.flush())
            return cloudLayerError(CloudErrorCode::InternalError, "asset cache: write failed");
        return path;
    };
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        auto value = cloudFieldFromPostgres(field.value().toObject(), assetPath);
        TOLVAN_TRY(value);
        record.set(field.key(), *value);
    }
    // Values that came from the server are not local edits, so the record is handed out with no
    // key marked as changed.
    record.clearChangedKeys();
    record.setSystemFields(row.value("tag").toString(), CloudTimestamp { decimal(row.value("created")) },
        CloudTimestamp { decimal(row.value("modified")) }, row.value("device").toString());
    return record;
}

} // namespace Platform
