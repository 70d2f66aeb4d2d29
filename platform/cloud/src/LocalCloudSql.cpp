#include "LocalCloudSql.h"

#include <Platform/CloudError.h>
#include <Platform/SqliteError.h>

#include <QUrl>

#include <sqlite3.h>

namespace Platform {

LocalCloudStatement::LocalCloudStatement(sqlite3_stmt* statement)
    : m_statement(statement)
{
}

LocalCloudStatement::~LocalCloudStatement() { sqlite3_finalize(m_statement); }

void LocalCloudStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

LocalCloudStatement& LocalCloudStatement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

LocalCloudStatement& LocalCloudStatement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

LocalCloudStatement& LocalCloudStatement::bind(int index, const QByteArray& value)
{
    // A zero-length blob, not NULL, for empty bytes.
    sqlite3_bind_blob64(m_statement, index, value.isNull() ? "" : value.constData(), sqlite3_uint64(value.size()),
        SQLITE_TRANSIENT);
    return *this;
}

LocalCloudStatement& LocalCloudStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
    return *this;
}

Result<bool> LocalCloudStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(m_statement);
    return sqliteError(rc, std::string("step: ") + sqlite3_errmsg(db));
}

Status LocalCloudStatement::run()
{
    auto stepped = step();
    TOLVAN_TRY(stepped);
    return {};
}

std::int64_t LocalCloudStatement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

QString LocalCloudStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray LocalCloudStatement::bytes(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

bool LocalCloudStatement::isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

LocalCloudConnection::LocalCloudConnection(sqlite3* db)
    : m_db(db)
{
}

LocalCloudConnection::~LocalCloudConnection()
{
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

Result<std::unique_ptr<LocalCloudConnection>> LocalCloudConnection::open(const QString& nameOrPath, Kind kind)
{
    sqlite3* db = nullptr;
    QByteArray uri;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (kind == Kind::Memory) {
        // "/name" makes the memdb database shared by every connection of the
        // process that names it.
        uri = "file:/" + QUrl::toPercentEncoding(nameOrPath) + "?vfs=memdb";
        flags |= SQLITE_OPEN_URI;
    } else {
        uri = nameOrPath.toUtf8();
    }
    const int rc = sqlite3_open_v2(uri.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error error = sqliteError(rc, std::string("open: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        return error;
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<LocalCloudConnection>(new LocalCloudConnection(db));
}

Status LocalCloudConnection::exec(const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return {};
    Error error = sqliteError(rc, std::string("exec: ") + (message ? message : sqlite3_errstr(rc)));
    sqlite3_free(message);
    return error;
}

Result<LocalCloudStatement*> LocalCloudConnection::prepare(const char* sql)
{
    auto found = m_cache.find(sql);
    if (found != m_cache.end()) {
        found->second->reset();
        return found->second.get();
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK)
        return lastError("prepare");
    auto owned = std::make_unique<LocalCloudStatement>(statement);
    auto* raw = owned.get();
    m_cache.emplace(sql, std::move(owned));
    return raw;
}

Result<std::int64_t> LocalCloudConnection::scalar(const char* sql)
{
    auto statement = prepare(sql);
    TOLVAN_TRY(statement);
    auto row = (*statement)->step();
    TOLVAN_TRY(row);
    const std::int64_t value = *row ? (*statement)->integer(0) : 0;
    (*statement)->reset();
    return value;
}

void LocalCloudConnection::resetStatements()
{
    for (auto& [sql, statement] : m_cache)
        sqlite3_reset(statement->m_statement);
}

void LocalCloudConnection::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(m_db, milliseconds); }

void LocalCloudConnection::interrupt() { sqlite3_interrupt(m_db); }

Error LocalCloudConnection::lastError(const char* what) const
{
    return sqliteError(sqlite3_extended_errcode(m_db), std::string(what) + ": " + sqlite3_errmsg(m_db));
}

LocalCloudTransaction::LocalCloudTransaction(LocalCloudConnection& connection, Mode mode)
    : m_connection(connection)
{
    m_begun = connection.exec(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    m_open = m_begun.hasValue();
}

LocalCloudTransaction::~LocalCloudTransaction()
{
    m_connection.resetStatements();
    if (m_open)
        (void)m_connection.exec("ROLLBACK");
}

Status LocalCloudTransaction::commit()
{
    m_connection.resetStatements();
    auto committed = m_connection.exec("COMMIT");
    if (committed)
        m_open = false;
    return committed;
}

} // namespace Platform
