#pragma once

#include <Platform/CloudDatabase.h>
#include <Platform/CloudRecord.h>
#include <Platform/Result.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Platform {

class SqliteConnection;
class LocalCloudEngine;
struct ServerFileIdentity;

// Posted (NotificationCenter, on the thread that found it, no sender) each
// time a damaged server file was moved aside and a fresh one started; the
// user info holds the folder it went into (QString) under
// kLocalCloudServerMovedFolderKey.
inline constexpr const char* kLocalCloudServerDidMoveDamagedFile = "LocalCloudServerDidMoveDamagedFile";
inline constexpr const char* kLocalCloudServerMovedFolderKey = "folder";

// What one request may hold; tests lower them.
struct LocalCloudLimits {
    qsizetype maximumItems { 400 };
    // Field data without assets: texts and bytes by their size, numbers and
    // dates 8 bytes each, references by their names.
    qint64 maximumRequestBytes { qint64(2) * 1024 * 1024 };
    qint64 maximumAssetBytes { qint64(256) * 1024 * 1024 };
    int fetchBatchSize { 200 };
    // How long a write waits for another writer (any process) before it
    // answers ZoneBusy.
    int busyTimeoutMilliseconds { 30000 };
};

// The embedded cloud server: a SQLite file (or a SQLite in-memory database
// shared by name within the process) that every container naming it shares,
// across processes too.
//
// Thread-safe: every request takes the server's lock and runs on the calling
// thread. Shared ownership: each database and container it hands out keeps
// it alive; the connection closes when the last holder lets go (an in-memory
// server's data goes with the last connection of its name). A file that is
// not ours, or of a newer schema, fails to open and is never written.
//
// Damage: a file that is no database, or that SQLite finds corrupt at open or
// in any request, is moved aside into "<name>-damaged-<time>/" beside it and
// a fresh, empty file takes its place (logged and posted as
// kLocalCloudServerDidMoveDamagedFile); the request runs once more on it. A
// file another process moved aside or replaced is let go before the next
// request, which runs on the file now at the path.
class LocalCloudServer : public std::enable_shared_from_this<LocalCloudServer> {
public:
    // The default file: $XDG_DATA_HOME/Tolvan/LocalCloud/<container>.sqlite.
    static QString defaultFilePath(const QString& containerIdentifier);
    // `assetCache`: the private folder for fetched assets; empty → the
    // user's cache folder ($XDG_CACHE_HOME/Tolvan/CloudAssets).
    static Result<std::shared_ptr<LocalCloudServer>> openFile(const QString& path, const QString& assetCache = {});
    static Result<std::shared_ptr<LocalCloudServer>> openMemory(const QString& name, const QString& assetCache = {});
    ~LocalCloudServer();
    LocalCloudServer(const LocalCloudServer&) = delete;
    LocalCloudServer& operator=(const LocalCloudServer&) = delete;

    // SHA-256 (hex) of the canonical path, or of "memory:" + name.
    const QString& serverID() const { return m_serverID; }
    const QString& canonicalPath() const { return m_path; }
    bool isMemory() const { return m_isMemory; }

    // The private database of `account`, written by `device`.
    std::shared_ptr<CloudDatabase> database(const QString& account, const QString& device);

    // Runs after each commit of this process's requests (notices).
    void setCommitObserver(std::function<void(const QString& account, const QString& zone, const QString& device)>);
    // Changes whenever any connection (any process) commits to the file.
    Result<std::int64_t> dataVersion();
    // Where fetched assets live until their callback returns (0700).
    QString assetCacheFolder() const { return m_assetCache; }

    // Hooks for tests.
    void setLimits(const LocalCloudLimits& limits);
    LocalCloudLimits limits() const;
    void setClock(std::function<CloudTimestamp()> clock);
    Status deleteZone(const QString& account, const QString& zone);
    Result<std::int64_t> assetCount(const QString& account);

private:
    friend class LocalCloudDatabase;
    LocalCloudServer(std::unique_ptr<SqliteConnection> connection, QString path, QString serverID,
        QString assetCache, bool isMemory);
    static Result<std::shared_ptr<LocalCloudServer>> open(const QString& path, const QString& serverKey,
        QString assetCache, bool isMemory);
    // Under m_mutex, before each request: the connection is to the file now
    // at the path.
    Status useCurrentFile();
    // Under m_mutex, after a request failed with `error`: whether the file
    // was damaged and a fresh one now stands in its place (the request may
    // run again).
    bool replaceIfDamaged(const Error& error);
    Status reopen(const ServerFileIdentity* damaged);

    mutable std::mutex m_mutex;
    std::unique_ptr<SqliteConnection> m_connection;
    std::unique_ptr<LocalCloudEngine> m_engine;
    std::unique_ptr<ServerFileIdentity> m_identity; // a file server's
    QString m_path;
    QString m_serverID;
    QString m_assetCache;
    bool m_isMemory;
    std::function<void(const QString&, const QString&, const QString&)> m_commitObserver;
};

} // namespace Platform
