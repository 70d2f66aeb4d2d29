#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Platform::detail {

// A value as SQLite takes and gives it. Text is UTF-8.
struct SqlValue {
    enum class Type { Null, Integer, Real, Text, Blob };
    Type type { Type::Null };
    qint64 integer { 0 };
    double real { 0 };
    QByteArray bytes;

    static SqlValue null() { return {}; }
    static SqlValue fromInteger(qint64 value) { return { Type::Integer, value, 0, {} }; }
    static SqlValue fromReal(double value) { return { Type::Real, 0, value, {} }; }
    static SqlValue fromText(const QString& text) { return { Type::Text, 0, 0, text.toUtf8() }; }
    static SqlValue fromBlob(QByteArray blob) { return { Type::Blob, 0, 0, std::move(blob) }; }
    bool isNull() const { return type == Type::Null; }
};

class SqliteDatabase;

// One prepared statement. Values are always bound, never spliced.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& database, sqlite3_stmt* statement);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, const SqlValue& value); // 1-based
    void bindAll(const std::vector<SqlValue>& values, int first = 1);
    // True while a row is available.
    Result<bool> step();
    // Steps to the end, ignoring rows.
    Status run();
    void reset();

    int columnCount() const;
    SqlValue column(int index) const; // 0-based
    bool isNull(int index) const;
    qint64 integer(int index) const;
    QString text(int index) const;

private:
    SqliteDatabase& m_database;
    sqlite3_stmt* m_statement;
};

// A statement from the connection's cache, reset when the handle goes.
class CachedStatement {
public:
    CachedStatement(SqliteStatement* statement, std::unique_ptr<SqliteStatement> owned, bool* inUse);
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&&) = delete;
    ~CachedStatement();

    SqliteStatement* operator->() const { return m_statement; }
    SqliteStatement& operator*() const { return *m_statement; }

private:
    SqliteStatement* m_statement;
    std::unique_ptr<SqliteStatement> m_owned; // when the cached one was busy
    bool* m_inUse;
};

// One SQLite connection. Its recursive mutex serializes users: a file store
// gives every context its own connection (the lock is then uncontended), an
// in-memory store shares one among all its contexts.
class SqliteDatabase {
public:
    enum class Kind { File, Memory };

    // Opens (creating if needed) with WAL, busy_timeout and our text functions.
    static Result<std::unique_ptr<SqliteDatabase>> open(const std::string& path, Kind kind);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    Status execute(std::string_view sql);
    Result<std::unique_ptr<SqliteStatement>> prepare(std::string_view sql);
    Result<CachedStatement> cached(const std::string& sql);

    std::recursive_mutex& mutex() { return m_mutex; }
    Error lastError(std::string_view what) const;
    qint64 changes() const;
    sqlite3* handle() const { return m_handle; }
    Kind kind() const { return m_kind; }

private:
    SqliteDatabase(sqlite3* handle, Kind kind);

    struct CacheEntry {
        std::unique_ptr<SqliteStatement> statement;
        bool inUse { false };
    };

    sqlite3* m_handle;
    Kind m_kind;
    std::recursive_mutex m_mutex;
    std::unordered_map<std::string, std::unique_ptr<CacheEntry>> m_cache;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    Status begin();
    Status commit();

private:
    SqliteDatabase& m_database;
    bool m_open { false };
};

} // namespace Platform::detail
