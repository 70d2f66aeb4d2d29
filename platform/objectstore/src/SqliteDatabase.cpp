#include "SqliteDatabase.h"

#include "StoreLog.h"
#include "TextMatching.h"

#include <Platform/ObjectStoreError.h>

#include <sqlite3.h>

namespace Platform::detail {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;
constexpr std::size_t kCachedStatementLimit = 256;

// tolvan_text(operator, options, lhs, rhs): the in-memory evaluator's text
// comparison, so that SQL and memory agree on case and diacritics.
void textFunction(sqlite3_context* context, int argumentCount, sqlite3_value** arguments)
{
    if (argumentCount != 4 || sqlite3_value_type(arguments[2]) == SQLITE_NULL
        || sqlite3_value_type(arguments[3]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto text = [](sqlite3_value* value) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return QString::fromUtf8(data, sqlite3_value_bytes(value));
    };
    const auto op = static_cast<int>(sqlite3_value_int(arguments[0]));
    const auto options = static_cast<unsigned>(sqlite3_value_int(arguments[1]));
    sqlite3_result_int(context, textOperatorMatches(op, options, text(arguments[2]), text(arguments[3])) ? 1 : 0);
}

} // namespace

SqliteStatement::SqliteStatement(SqliteDatabase& database, sqlite3_stmt* statement)
    : m_database(database)
    , m_statement(statement)
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int index, const SqlValue& value)
{
    switch (value.type) {
    case SqlValue::Type::Null:
        sqlite3_bind_null(m_statement, index);
        break;
    case SqlValue::Type::Integer:
        sqlite3_bind_int64(m_statement, index, value.integer);
        break;
    case SqlValue::Type::Real:
        sqlite3_bind_double(m_statement, index, value.real);
        break;
    case SqlValue::Type::Text:
        sqlite3_bind_text64(m_statement, index, value.bytes.constData(), static_cast<sqlite3_uint64>(value.bytes.size()),
            SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case SqlValue::Type::Blob:
        sqlite3_bind_blob64(m_statement, index, value.bytes.constData(), static_cast<sqlite3_uint64>(value.bytes.size()),
            SQLITE_TRANSIENT);
        break;
    }
}

void SqliteStatement::bindAll(const std::vector<SqlValue>& values, int first)
{
    for (std::size_t index = 0; index < values.size(); ++index)
        bind(first + static_cast<int>(index), values[index]);
}

Result<bool> SqliteStatement::step()
{
    const int status = sqlite3_step(m_statement);
    if (status == SQLITE_ROW)
        return true;
    if (status == SQLITE_DONE)
        return false;
    return m_database.lastError("step");
}

Status SqliteStatement::run()
{
    while (true) {
        auto row = step();
        if (!row)
            return row.error();
        if (!*row)
            return {};
    }
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

SqlValue SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return SqlValue::fromInteger(sqlite3_column_int64(m_statement, index));
    case SQLITE_FLOAT:
        return SqlValue::fromReal(sqlite3_column_double(m_statement, index));
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        SqlValue value;
        value.type = SqlValue::Type::Text;
        value.bytes = QByteArray(data, sqlite3_column_bytes(m_statement, index));
        return value;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, index));
        return SqlValue::fromBlob(QByteArray(data, sqlite3_column_bytes(m_statement, index)));
    }
    default:
        return SqlValue::null();
    }
}

bool SqliteStatement::isNull(int index) const
{
    return sqlite3_column_type(m_statement, index) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int index) const
{
    return sqlite3_column_int64(m_statement, index);
}

QString SqliteStatement::text(int index) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, index));
}

CachedStatement::CachedStatement(SqliteStatement* statement, std::unique_ptr<SqliteStatement> owned, bool* inUse)
    : m_statement(statement)
    , m_owned(std::move(owned))
    , m_inUse(inUse)
{
}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_owned(std::move(other.m_owned))
    , m_inUse(std::exchange(other.m_inUse, nullptr))
{
}

CachedStatement::~CachedStatement()
{
    if (m_statement && !m_owned)
        m_statement->reset();
    if (m_inUse)
        *m_inUse = false;
}

SqliteDatabase::SqliteDatabase(sqlite3* handle, Kind kind)
    : m_handle(handle)
    , m_kind(kind)
{
}

SqliteDatabase::~SqliteDatabase()
{
    m_cache.clear();
    // A close that fails (a last checkpoint on a full disk) leaves the data in
    // the -wal, which the next open reads; say so rather than stay silent.
    if (const int status = sqlite3_close_v2(m_handle); status != SQLITE_OK)
        storeLog().write(LogType::Error, std::string("closing a store connection failed: ") + sqlite3_errstr(status));
}

Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::string& path, Kind kind)
{
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    const std::string name = kind == Kind::Memory ? std::string(":memory:") : path;
    const int status = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    if (status != SQLITE_OK) {
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status);
        sqlite3_close_v2(handle);
        return objectStoreError(ObjectStoreErrorCode::Sqlite, "cannot open the store: " + message);
    }
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(handle, kind));
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeoutMilliseconds);
    sqlite3_create_function_v2(handle, "tolvan_text", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &textFunction,
        nullptr, nullptr, nullptr);
    if (kind == Kind::File) {
        if (auto walStatus = database->execute("PRAGMA journal_mode=WAL"); !walStatus)
            return walStatus.error();
        if (auto syncStatus = database->execute("PRAGMA synchronous=NORMAL"); !syncStatus)
            return syncStatus.error();
    }
    if (auto keysStatus = database->execute("PRAGMA foreign_keys=OFF"); !keysStatus)
        return keysStatus.error();
    return database;
}

Status SqliteDatabase::execute(std::string_view sql)
{
    std::lock_guard lock(m_mutex);
    char* message = nullptr;
    const int status = sqlite3_exec(m_handle, std::string(sql).c_str(), nullptr, nullptr, &message);
    if (status != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(status);
        sqlite3_free(message);
        return objectStoreError(ObjectStoreErrorCode::Sqlite, text);
    }
    return {};
}

Result<std::unique_ptr<SqliteStatement>> SqliteDatabase::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    const int status = sqlite3_prepare_v2(m_handle, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (status != SQLITE_OK)
        return lastError("prepare");
    return std::make_unique<SqliteStatement>(*this, statement);
}

Result<CachedStatement> SqliteDatabase::cached(const std::string& sql)
{
    // Fetch texts vary with their shape (a list of keys has as many
    // placeholders as keys): the cache is bounded by dropping the idle ones.
    if (m_cache.size() >= kCachedStatementLimit && !m_cache.contains(sql))
        std::erase_if(m_cache, [](const auto& item) { return !item.second || !item.second->inUse; });
    auto& entry = m_cache[sql];
    if (!entry) {
        auto statement = prepare(sql);
        if (!statement) {
            m_cache.erase(sql);
            return statement.error();
        }
        entry = std::make_unique<CacheEntry>();
        entry->statement = std::move(*statement);
    }
    if (entry->inUse) {
        auto statement = prepare(sql);
        if (!statement)
            return statement.error();
        SqliteStatement* raw = statement->get();
        return CachedStatement(raw, std::move(*statement), nullptr);
    }
    entry->inUse = true;
    return CachedStatement(entry->statement.get(), nullptr, &entry->inUse);
}

Error SqliteDatabase::lastError(std::string_view what) const
{
    return objectStoreError(ObjectStoreErrorCode::Sqlite,
        std::string(what) + ": " + sqlite3_errmsg(m_handle) + " (" + std::to_string(sqlite3_extended_errcode(m_handle)) + ")");
}

qint64 SqliteDatabase::changes() const
{
    return sqlite3_changes64(m_handle);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& database)
    : m_database(database)
{
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_open)
        (void)m_database.execute("ROLLBACK");
}

Status SqliteTransaction::begin()
{
    if (auto status = m_database.execute("BEGIN IMMEDIATE"); !status)
        return status;
    m_open = true;
    return {};
}

Status SqliteTransaction::commit()
{
    if (auto status = m_database.execute("COMMIT"); !status)
        return status;
    m_open = false;
    return {};
}

} // namespace Platform::detail
