#include <Platform/LocalCloudServer.h>

#include "LocalCloudDatabase.h"
#include "LocalCloudEngine.h"
#include "LocalCloudSchema.h"
#include "LocalCloudServerFile.h"
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>
#include <Platform/SqliteTransaction.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

Error openError(const char* what) { return cloudLayerError(CloudErrorCode::InternalError, what); }

// A folder we make is the user's alone; one that exists (the user may name a
// file in any folder) keeps its permissions.
bool makePrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

QString defaultAssetCache()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tolvan/CloudAssets");
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

QString LocalCloudServer::defaultFilePath(const QString& containerIdentifier)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolvan/LocalCloud/")
        + containerIdentifier + QStringLiteral(".sqlite");
}

Result<std::shared_ptr<LocalCloudServer>> LocalCloudServer::openFile(const QString& path, const QString& assetCache)
{
    const QFileInfo info(path);
    if (!makePrivateFolder(info.absolutePath()))
        return openError("cannot make the server folder");
    // The file's own canonical path, or its folder's while it is missing.
    QString canonical = QFileInfo(info.absoluteFilePath()).canonicalFilePath();
    if (canonical.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (folder.isEmpty())
            return openError("cannot open the server file");
        canonical = folder + QLatin1Char('/') + info.fileName();
    }
    return open(canonical, canonical, assetCache.isEmpty() ? defaultAssetCache() : assetCache, false);
}

Result<std::shared_ptr<LocalCloudServer>> LocalCloudServer::openMemory(const QString& name, const QString& assetCache)
{
    return open(name, QStringLiteral("memory:") + name, assetCache.isEmpty() ? defaultAssetCache() : assetCache, true);
}

Result<std::shared_ptr<LocalCloudServer>> LocalCloudServer::open(const QString& path, const QString& serverKey,
    QString assetCache, bool isMemory)
{
    if (!makePrivateFolder(assetCache))
        return openError("cannot make the asset cache folder");
    const std::chrono::milliseconds busyTimeout(LocalCloudLimits {}.busyTimeoutMilliseconds);
    if (!isMemory) {
        auto opened = openServerFile(path, std::nullopt, busyTimeout);
        TOLVAN_TRY(opened);
        std::shared_ptr<LocalCloudServer> server(new LocalCloudServer(std::move(opened->connection), path,
            sha256Hex(serverKey.toUtf8()), std::move(assetCache), isMemory));
        server->m_identity = std::make_unique<ServerFileIdentity>(opened->identity);
        return server;
    }
    SqliteOptions options;
    options.journal = SqliteOptions::Journal::Unchanged;
    options.busyTimeout = busyTimeout;
    auto connection = SqliteConnection::openSharedInMemory(path, options);
    TOLVAN_TRY(connection);
    if (Status schema = prepareLocalCloudSchema(**connection, isMemory); !schema)
        return schema.error();
    return std::shared_ptr<LocalCloudServer>(new LocalCloudServer(std::move(*connection), path,
        sha256Hex(serverKey.toUtf8()), std::move(assetCache), isMemory));
}

Status LocalCloudServer::useCurrentFile()
{
    if (!m_identity || serverFileIdentity(m_path) == std::optional(*m_identity))
        return {};
    return reopen(nullptr);
}

bool LocalCloudServer::replaceIfDamaged(const Error& error)
{
    if (!m_identity || !isDamagedServerFileError(error))
        return false;
    const ServerFileIdentity damaged = *m_identity;
    return bool(reopen(&damaged));
}

Status LocalCloudServer::reopen(const ServerFileIdentity* damaged)
{
    const std::chrono::milliseconds busyTimeout(m_engine->limits.busyTimeoutMilliseconds);
    auto opened = openServerFile(m_path, damaged ? std::optional(*damaged) : std::nullopt, busyTimeout);
    TOLVAN_TRY(opened);
    // The engine speaks through the connection: both are replaced, the
    // test hooks' settings kept.
    auto engine = std::make_unique<LocalCloudEngine>(*opened->connection, m_assetCache);
    engine->limits = m_engine->limits;
    engine->clock = m_engine->clock;
    m_engine = std::move(engine);
    m_connection = std::move(opened->connection);
    *m_identity = opened->identity;
    return {};
}

LocalCloudServer::LocalCloudServer(std::unique_ptr<SqliteConnection> connection, QString path, QString serverID,
    QString assetCache, bool isMemory)
    : m_connection(std::move(connection))
    , m_engine(std::make_unique<LocalCloudEngine>(*m_connection, assetCache))
    , m_path(std::move(path))
    , m_serverID(std::move(serverID))
    , m_assetCache(std::move(assetCache))
    , m_isMemory(isMemory)
{
}

LocalCloudServer::~LocalCloudServer() = default;

std::shared_ptr<CloudDatabase> LocalCloudServer::database(const QString& account, const QString& device)
{
    return std::make_shared<LocalCloudDatabase>(shared_from_this(), account, device);
}

void LocalCloudServer::setCommitObserver(
    std::function<void(const QString& account, const QString& zone, const QString& device)> observer)
{
    std::lock_guard lock(m_mutex);
    m_commitObserver = std::move(observer);
}

Result<std::int64_t> LocalCloudServer::dataVersion()
{
    std::lock_guard lock(m_mutex);
    // A file replaced by another process: its commits show on the new one.
    TOLVAN_TRY(useCurrentFile());
    return integerOf(*m_connection, "PRAGMA data_version");
}

void LocalCloudServer::setLimits(const LocalCloudLimits& limits)
{
    std::lock_guard lock(m_mutex);
    m_engine->limits = limits;
    m_connection->setBusyTimeout(std::chrono::milliseconds(limits.busyTimeoutMilliseconds));
}

LocalCloudLimits LocalCloudServer::limits() const
{
    std::lock_guard lock(m_mutex);
    return m_engine->limits;
}

void LocalCloudServer::setClock(std::function<CloudTimestamp()> clock)
{
    std::lock_guard lock(m_mutex);
    m_engine->clock = std::move(clock);
}

Status LocalCloudServer::deleteZone(const QString& account, const QString& zone)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(*m_connection);
    if (Status begun = transaction.begin(); !begun)
        return begun;
    if (Status removed = m_engine->deleteZone(account, zone); !removed)
        return removed;
    return transaction.commit();
}

Result<std::int64_t> LocalCloudServer::assetCount(const QString& account)
{
    std::lock_guard lock(m_mutex);
    return m_engine->assetCount(account);
}

} // namespace Platform
