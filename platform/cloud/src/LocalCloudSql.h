#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Platform {

// The embedded cloud server's few SQLite needs: one connection, statements
// cached by their text, values bound by position. Not thread-safe; the server
// serializes every use under its own lock. Errors carry SQLite's code and
// its message (which never holds bound values).
class LocalCloudStatement {
public:
    explicit LocalCloudStatement(sqlite3_stmt* statement);
    LocalCloudStatement(const LocalCloudStatement&) = delete;
    LocalCloudStatement& operator=(const LocalCloudStatement&) = delete;
    ~LocalCloudStatement();

    LocalCloudStatement& bind(int index, std::int64_t value);
    LocalCloudStatement& bind(int index, const QString& value);
    LocalCloudStatement& bind(int index, const QByteArray& value);
    LocalCloudStatement& bindNull(int index);

    // true: a row is there; false: done.
    Result<bool> step();
    Status run();

    std::int64_t integer(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;
    bool isNull(int column) const;

private:
    friend class LocalCloudConnection;
    void reset();
    sqlite3_stmt* m_statement;
};

class LocalCloudConnection {
public:
    enum class Kind { File, Memory };
    static Result<std::unique_ptr<LocalCloudConnection>> open(const QString& nameOrPath, Kind kind);
    LocalCloudConnection(const LocalCloudConnection&) = delete;
    LocalCloudConnection& operator=(const LocalCloudConnection&) = delete;
    ~LocalCloudConnection();

    Status exec(const char* sql);
    // A cached, reset statement with no bindings; valid until the next prepare
    // of the same text.
    Result<LocalCloudStatement*> prepare(const char* sql);
    Result<std::int64_t> scalar(const char* sql);
    // Ends every cached statement's read, so a transaction can close.
    void resetStatements();
    void interrupt();
    void setBusyTimeout(int milliseconds);
    sqlite3* handle() const { return m_db; }
    Error lastError(const char* what) const;

private:
    explicit LocalCloudConnection(sqlite3* db);
    sqlite3* m_db;
    std::map<std::string, std::unique_ptr<LocalCloudStatement>> m_cache;
};

// Runs BEGIN IMMEDIATE (or a deferred read); rolls back unless committed.
class LocalCloudTransaction {
public:
    enum class Mode { Read, Write };
    LocalCloudTransaction(LocalCloudConnection& connection, Mode mode);
    LocalCloudTransaction(const LocalCloudTransaction&) = delete;
    LocalCloudTransaction& operator=(const LocalCloudTransaction&) = delete;
    ~LocalCloudTransaction();

    const Status& begun() const { return m_begun; }
    Status commit();

private:
    LocalCloudConnection& m_connection;
    Status m_begun;
    bool m_open { false };
};

} // namespace Platform
