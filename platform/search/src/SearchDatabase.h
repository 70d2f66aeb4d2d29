#pragma once

#include <Platform/Result.h>
#include <Platform/SearchIndex.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Platform::detail {

class SearchDatabase;

// One prepared statement of a connection's cache; reset and cleared of its
// bindings every time it is handed out. Values are always bound.
class SearchStatement {
public:
    SearchStatement(SearchDatabase& database, sqlite3_stmt* statement);
    ~SearchStatement();
    SearchStatement(const SearchStatement&) = delete;
    SearchStatement& operator=(const SearchStatement&) = delete;

    // 1-based.
    void bindText(int index, const QString& text);
    void bindOptionalText(int index, const std::optional<QString>& text);
    void bindInteger(int index, std::int64_t value);
    // True while a row is available.
    Result<bool> step();
    // Steps to the end, ignoring rows.
    Status run();
    void reset();

    std::int64_t integer(int column) const; // 0-based
    QString text(int column) const;
    bool isNull(int column) const;

private:
    SearchDatabase& m_database;
    sqlite3_stmt* m_statement;
};

// One SQLite connection with its statement cache. The caller holds `mutex()`
// for the whole of each use, statements included.
class SearchDatabase {
public:
    enum class Kind { File, Memory };

    // A file connection: WAL, a busy timeout, foreign data refused.
    static Result<std::shared_ptr<SearchDatabase>> open(const std::string& path, Kind kind);
    ~SearchDatabase();
    SearchDatabase(const SearchDatabase&) = delete;
    SearchDatabase& operator=(const SearchDatabase&) = delete;

    std::mutex& mutex() { return m_mutex; }
    sqlite3* handle() const { return m_handle; }
    // Runs fixed SQL that takes no values (schema, transactions).
    Status execute(const char* sql);
    // The cached statement for fixed SQL, reset.
    Result<SearchStatement*> statement(const char* sql);
    // The connection's last failure; Damaged when the file is no database.
    Error error(const std::string& what) const;

private:
    explicit SearchDatabase(sqlite3* handle);
    SearchIndexErrorCode failureCode() const;

    sqlite3* m_handle;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<SearchStatement>> m_statements;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class SearchTransaction {
public:
    explicit SearchTransaction(SearchDatabase& database)
        : m_database(database)
    {
    }
    ~SearchTransaction();
    SearchTransaction(const SearchTransaction&) = delete;
    SearchTransaction& operator=(const SearchTransaction&) = delete;

    Status begin();
    Status commit();

private:
    SearchDatabase& m_database;
    bool m_open { false };
};

} // namespace Platform::detail
