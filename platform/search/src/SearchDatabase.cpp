#include "SearchDatabase.h"

#include <Platform/SearchIndex.h>

#include <sqlite3.h>

namespace Platform::detail {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;

} // namespace

SearchStatement::SearchStatement(SearchDatabase& database, sqlite3_stmt* statement)
    : m_database(database)
    , m_statement(statement)
{
}

SearchStatement::~SearchStatement()
{
    sqlite3_finalize(m_statement);
}

void SearchStatement::bindText(int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(m_statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void SearchStatement::bindOptionalText(int index, const std::optional<QString>& text)
{
    if (text)
        bindText(index, *text);
    else
        sqlite3_bind_null(m_statement, index);
}

void SearchStatement::bindInteger(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

Result<bool> SearchStatement::step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    Error error = m_database.error("step");
    sqlite3_reset(m_statement);
    return error;
}

Status SearchStatement::run()
{
    while (true) {
        auto row = step();
        if (!row)
            return row.error();
        if (!*row)
            return {};
    }
}

void SearchStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

std::int64_t SearchStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SearchStatement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

bool SearchStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

Result<std::shared_ptr<SearchDatabase>> SearchDatabase::open(const std::string& path, Kind kind)
{
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW
        | (kind == Kind::Memory ? SQLITE_OPEN_MEMORY : 0);
    const int result = sqlite3_open_v2(kind == Kind::Memory ? ":memory:" : path.c_str(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result);
        sqlite3_close(handle);
        return searchIndexError(SearchIndexErrorCode::Io, "cannot open the search index: " + message);
    }
    std::shared_ptr<SearchDatabase> database(new SearchDatabase(handle));
    sqlite3_busy_timeout(handle, kBusyTimeoutMilliseconds);
    sqlite3_extended_result_codes(handle, 1);
    // The index is ours alone: no attached files, no loadable code, and
    // nothing read back as SQL from the file's own schema beyond FTS5's.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    if (kind == Kind::File) {
        if (auto status = database->execute("PRAGMA journal_mode=WAL"); !status)
            return status.error();
        if (auto status = database->execute("PRAGMA synchronous=NORMAL"); !status)
            return status.error();
    }
    return database;
}

SearchDatabase::SearchDatabase(sqlite3* handle)
    : m_handle(handle)
{
}

SearchDatabase::~SearchDatabase()
{
    m_statements.clear();
    sqlite3_close(m_handle);
}

Status SearchDatabase::execute(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_handle, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    std::string text = message ? message : sqlite3_errmsg(m_handle);
    sqlite3_free(message);
    return searchIndexError(failureCode(), text);
}

Result<SearchStatement*> SearchDatabase::statement(const char* sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v3(m_handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK)
            return error("prepare");
        found = m_statements.emplace(sql, std::make_unique<SearchStatement>(*this, prepared)).first;
    }
    found->second->reset();
    return found->second.get();
}

Error SearchDatabase::error(const std::string& what) const
{
    return searchIndexError(failureCode(), what + ": " + sqlite3_errmsg(m_handle));
}

SearchIndexErrorCode SearchDatabase::failureCode() const
{
    const int primary = sqlite3_errcode(m_handle) & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? SearchIndexErrorCode::Damaged
                                                                 : SearchIndexErrorCode::Sqlite;
}

SearchTransaction::~SearchTransaction()
{
    if (m_open)
        (void)m_database.execute("ROLLBACK");
}

Status SearchTransaction::begin()
{
    auto status = m_database.execute("BEGIN IMMEDIATE");
    m_open = status.hasValue();
    return status;
}

Status SearchTransaction::commit()
{
    auto status = m_database.execute("COMMIT");
    if (status)
        m_open = false;
    return status;
}

} // namespace Platform::detail
