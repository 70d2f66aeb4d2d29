#include <Platform/SqliteConnection.h>

#include <Platform/BuildInfo.h>
#include <Platform/SqliteRows.h>
#include <Platform/SystemLog.h>

#include "BusyWait.h"
#include "SqliteLog.h"
#include "WalCheckpointer.h"

#include <QUrl>

#include <sqlite3.h>

#include <set>
#include <vector>

namespace Platform {

namespace {

constexpr std::size_t kCachedStatementLimit = 256;

// The connections open to write a file, for the end of writing at exit.
struct OpenFiles {
    std::mutex mutex;
    std::vector<SqliteConnection*> connections;
};

// Never destroyed: connections may close while statics are torn down.
OpenFiles& openFiles()
{
    static auto* const files = new OpenFiles;
    return *files;
}

void forgetOpenFile(SqliteConnection* connection)
{
    OpenFiles& files = openFiles();
    std::lock_guard lock(files.mutex);
    std::erase(files.connections, connection);
}

void callFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    const auto& function = *static_cast<const SqliteFunction*>(sqlite3_user_data(context));
    const SqliteValue result = function(SqliteArguments(count, values));
    switch (result.type) {
    case SqliteValue::Type::Null:
        sqlite3_result_null(context);
        break;
    case SqliteValue::Type::Integer:
        sqlite3_result_int64(context, result.integer);
        break;
    case SqliteValue::Type::Real:
        sqlite3_result_double(context, result.real);
        break;
    case SqliteValue::Type::Text:
        sqlite3_result_text64(context, result.bytes.constData(), static_cast<sqlite3_uint64>(result.bytes.size()),
            SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case SqliteValue::Type::Blob:
        sqlite3_result_blob64(context, result.bytes.constData(), static_cast<sqlite3_uint64>(result.bytes.size()),
            SQLITE_TRANSIENT);
        break;
    }
}

} // namespace

bool SqliteArguments::isNull(int index) const
{
    return sqlite3_value_type(m_values[index]) == SQLITE_NULL;
}

qint64 SqliteArguments::integer(int index) const
{
    return sqlite3_value_int64(m_values[index]);
}

QString SqliteArguments::text(int index) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(m_values[index]));
    return QString::fromUtf8(data, sqlite3_value_bytes(m_values[index]));
}

SqliteCachedStatement::SqliteCachedStatement(SqliteStatement* statement, std::unique_ptr<SqliteStatement> owned, bool* inUse)
    : m_statement(statement)
    , m_owned(std::move(owned))
    , m_inUse(inUse)
{
}

SqliteCachedStatement::SqliteCachedStatement(SqliteCachedStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_owned(std::move(other.m_owned))
    , m_inUse(std::exchange(other.m_inUse, nullptr))
{
}

SqliteCachedStatement::~SqliteCachedStatement()
{
    if (m_statement && !m_owned)
        m_statement->reset();
    if (m_inUse)
        *m_inUse = false;
}

SqliteConnection::SqliteConnection(sqlite3* handle, SqliteErrorCodeMap errorCode)
    : m_handle(handle)
    , m_busyWait(std::make_unique<detail::BusyWait>())
    , m_errorCode(errorCode)
{
}

SqliteConnection::~SqliteConnection()
{
    if (m_isWritableFile)
        forgetOpenFile(this);
    m_checkpointer.reset();
    if (!m_handle)
        return;
    m_cache.clear();
    // A close that fails (a last checkpoint on a full disk) leaves the data in
    // the -wal, which the next open reads; say so rather than stay silent.
    if (const int status = sqlite3_close_v2(m_handle); status != SQLITE_OK)
        detail::sqliteLog().write(LogType::Error, std::string("closing a connection failed: ") + sqlite3_errstr(status));
}

Status SqliteConnection::close()
{
    if (std::exchange(m_isWritableFile, false))
        forgetOpenFile(this);
    m_checkpointer.reset();
    m_cache.clear();
    sqlite3* handle = std::exchange(m_handle, nullptr);
    // A failed close still frees the handle once nothing uses it.
    if (const int status = sqlite3_close_v2(handle); status != SQLITE_OK)
        return errorFor(status, std::string("close: ") + sqlite3_errstr(status));
    return {};
}

namespace {

// Before SQLite's first use in the process. Its count of the memory it holds
// takes one lock of the whole process around every allocation and free, and
// the capture's save, the search index and the log's copying allocate on
// three threads at once; nothing here reads that count.
void configureLibraryOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

int accessFlags(SqliteOptions::Access access)
{
    switch (access) {
    case SqliteOptions::Access::ReadWriteCreate:
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    case SqliteOptions::Access::ReadWrite:
        return SQLITE_OPEN_READWRITE;
    case SqliteOptions::Access::ReadOnly:
        return SQLITE_OPEN_READONLY;
    }
    return SQLITE_OPEN_READONLY;
}

} // namespace

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const std::string& path, const SqliteOptions& options)
{
    return openWith(path, options, path == ":memory:" ? SQLITE_OPEN_MEMORY : 0, path != ":memory:");
}

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::openSharedInMemory(const QString& name,
    const SqliteOptions& options)
{
    // "/name" makes the memdb database shared by every connection of the
    // process that names it.
    const QByteArray uri = "file:/" + QUrl::toPercentEncoding(name) + "?vfs=memdb";
    return openWith(uri.toStdString(), options, SQLITE_OPEN_URI, false);
}

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::openWith(const std::string& path,
    const SqliteOptions& options, int extraFlags, bool isFile)
{
    configureLibraryOnce();
    int flags = extraFlags | SQLITE_OPEN_NOFOLLOW
        | (options.threading == SqliteOptions::Threading::Serialized ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
    flags |= accessFlags(options.access);
    sqlite3* handle = nullptr;
    const int status = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (status != SQLITE_OK) {
        const int extended = handle ? sqlite3_extended_errcode(handle) : status;
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status);
        sqlite3_close_v2(handle);
        std::string text = "open: " + message + " (" + std::to_string(extended) + ")";
        return options.errorCode ? options.errorCode(extended, std::move(text)) : sqliteError(extended, std::move(text));
    }
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(handle, options.errorCode));
    TOLVAN_TRY(connection->configure(options, isFile));
    if (isFile && options.access != SqliteOptions::Access::ReadOnly) {
        connection->m_isWritableFile = true;
        OpenFiles& files = openFiles();
        std::lock_guard lock(files.mutex);
        files.connections.push_back(connection.get());
    }
    return connection;
}

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::openInMemory(const SqliteOptions& options)
{
    return open(":memory:", options);
}

Status SqliteConnection::configure(const SqliteOptions& options, bool isFile)
{
    sqlite3_extended_result_codes(m_handle, 1);
    m_busyWait->install(m_handle, options.busyTimeout);
    if (options.hardening == SqliteOptions::Hardening::Defensive) {
        sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_limit(m_handle, SQLITE_LIMIT_ATTACHED, 0);
    }
    // Before the journal mode, whose switch writes the file's first page:
    // after that the vacuum mode no longer changes. Only on a new file: the
    // pragma rewrites the header of an existing one even when its mode is
    // already the same, so opening would no longer leave a file untouched.
    if (options.vacuum == SqliteOptions::Vacuum::Incremental) {
        auto statement = prepare("PRAGMA page_count");
        TOLVAN_TRY(statement);
        auto pages = singleValue<qint64>(**statement);
        TOLVAN_TRY(pages);
        if (pages->value_or(0) == 0)
            TOLVAN_TRY(execute("PRAGMA auto_vacuum = INCREMENTAL"));
    }
    // Cut back once copied, whoever starts the log over: every connection
    // that may write a log's first frame carries the limit.
    if (isFile)
        TOLVAN_TRY(execute("PRAGMA journal_size_limit = " + std::to_string(kLogSizeLimit)));
    if (isFile && options.logFiles == SqliteOptions::LogFiles::Kept) {
        int keep = 1;
        sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    }
    if (isFile && options.journal == SqliteOptions::Journal::Wal) {
        TOLVAN_TRY(execute("PRAGMA journal_mode=WAL"));
        TOLVAN_TRY(execute("PRAGMA synchronous=NORMAL"));
        if (options.checkpoint == SqliteOptions::Checkpoint::Background) {
            if (const char* file = sqlite3_db_filename(m_handle, "main"); file && *file) {
                m_checkpointer = std::make_unique<detail::WalCheckpointer>(file, kLogSizeLimit);
                m_checkpointer->attach(m_handle);
            }
        }
    }
    return {};
}

bool SqliteConnection::stopWriting()
{
    if (!m_handle)
        return false;
    // A statement its owner stepped and left (a search that read the first
    // rows it wanted) holds a snapshot of the log, which then cannot be cut:
    // nothing runs on the connection now, so it is reset.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(m_handle, nullptr); statement;
         statement = sqlite3_next_stmt(m_handle, statement)) {
        if (sqlite3_stmt_busy(statement))
            sqlite3_reset(statement);
    }
    if (m_checkpointer) {
        sqlite3_wal_hook(m_handle, nullptr, nullptr);
        m_checkpointer.reset();
    }
    if (sqlite3_exec(m_handle, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) != SQLITE_OK)
        detail::sqliteLog().write(LogType::Error, lastError("refusing writes at exit").message);
    return true;
}

Status SqliteConnection::finishWritingAtExit()
{
    OpenFiles& files = openFiles();
    std::lock_guard lock(files.mutex);
    // Every connection is held to the end: no statement of another thread
    // runs between the copy of a log and the refusal of writes, and none
    // reads from a log while it is cut.
    std::vector<std::unique_lock<std::recursive_mutex>> held;
    held.reserve(files.connections.size());
    std::vector<SqliteConnection*> writers;
    for (SqliteConnection* connection : files.connections) {
        held.emplace_back(connection->m_mutex);
        if (connection->stopWriting())
            writers.push_back(connection);
    }
    Status first;
    std::set<std::string> emptied;
    for (SqliteConnection* connection : writers) {
        const char* file = sqlite3_db_filename(connection->m_handle, "main");
        if (!file || !*file || !emptied.insert(file).second)
            continue;
        // TRUNCATE copies the whole log, waiting for readers and writers up
        // to the busy timeout, then cuts the log file to nothing.
        if (sqlite3_wal_checkpoint_v2(connection->m_handle, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
            continue;
        Error error = connection->lastError("emptying the log at exit");
        detail::sqliteLog().write(LogType::Error, error.message);
        if (first)
            first = std::move(error);
    }
    return first;
}

void SqliteConnection::interrupt()
{
    sqlite3_interrupt(m_handle);
}

void SqliteConnection::setBusyTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_mutex);
    m_busyWait->install(m_handle, timeout);
}

void SqliteConnection::startLogInBackground()
{
    if (m_checkpointer)
        m_checkpointer->requestLogStart();
}

Status SqliteConnection::execute(std::string_view sql)
{
    std::lock_guard lock(m_mutex);
    const std::string text(sql);
    if (sqlite3_exec(m_handle, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return lastError("execute");
    return {};
}

Result<std::unique_ptr<SqliteStatement>> SqliteConnection::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_handle, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        return lastError("prepare");
    return std::make_unique<SqliteStatement>(*this, statement);
}

Result<SqliteCachedStatement> SqliteConnection::cached(const std::string& sql)
{
    // Texts vary with their shape (a list of keys has as many placeholders as
    // keys): when the cache is full, the idle statements go.
    if (m_cache.size() >= kCachedStatementLimit && !m_cache.contains(sql))
        std::erase_if(m_cache, [](const auto& item) { return !item.second->inUse; });
    auto found = m_cache.find(sql);
    if (found == m_cache.end()) {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v3(m_handle, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &prepared,
                nullptr)
            != SQLITE_OK)
            return lastError("prepare");
        auto entry = std::make_unique<CacheEntry>();
        entry->statement = std::make_unique<SqliteStatement>(*this, prepared);
        found = m_cache.emplace(sql, std::move(entry)).first;
    }
    CacheEntry& entry = *found->second;
    if (entry.inUse) {
        auto statement = prepare(sql);
        TOLVAN_TRY(statement);
        SqliteStatement* raw = statement->get();
        return SqliteCachedStatement(raw, std::move(*statement), nullptr);
    }
    entry.inUse = true;
    return SqliteCachedStatement(entry.statement.get(), nullptr, &entry.inUse);
}

Status SqliteConnection::addFunction(const char* name, int arity, SqliteFunction function)
{
    auto owned = std::make_unique<SqliteFunction>(std::move(function));
    if (sqlite3_create_function_v2(m_handle, name, arity, SQLITE_UTF8 | SQLITE_DETERMINISTIC, owned.get(), &callFunction,
            nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return lastError("add function");
    m_functions.push_back(std::move(owned));
    return {};
}

Error SqliteConnection::lastError(std::string_view what) const
{
    const int extended = sqlite3_extended_errcode(m_handle);
    return errorFor(extended,
        std::string(what) + ": " + sqlite3_errmsg(m_handle) + " (" + std::to_string(extended) + ")");
}

Error SqliteConnection::errorFor(int extendedCode, std::string message) const
{
    return m_errorCode ? m_errorCode(extendedCode, std::move(message)) : sqliteError(extendedCode, std::move(message));
}

qint64 SqliteConnection::changes() const
{
    return sqlite3_changes64(m_handle);
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

namespace detail {

const SystemLogger& sqliteLog()
{
    static const SystemLogger logger(std::string(kBundleIdentifier), "Sqlite");
    return logger;
}

} // namespace detail

} // namespace Platform
