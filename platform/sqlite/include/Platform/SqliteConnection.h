#pragma once

#include <Platform/Result.h>
#include <Platform/SqliteError.h>
#include <Platform/SqliteStatement.h>
#include <Platform/SqliteValue.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_value;

namespace Platform {

namespace detail {
class BusyWait;
class WalCheckpointer;
}

// How a connection is opened.
struct SqliteOptions {
    enum class Access { ReadWriteCreate, ReadWrite, ReadOnly };
    // Serialized: SQLite's own mutex guards the handle too (for a connection
    // more than one thread may use); MultiThread: the owner's lock alone.
    enum class Threading { Serialized, MultiThread };
    // Wal: write-ahead log with synchronous=NORMAL on a file connection, so
    // readers keep a snapshot while one writer commits. Unchanged: the
    // file's own journal mode. Either way, a log that grew past
    // kLogSizeLimit is cut back to it when it starts over after a copy.
    enum class Journal { Wal, Unchanged };
    // Incremental: pages that deletes and merges free can be given back to
    // the file system (`PRAGMA incremental_vacuum`). Takes hold on a new
    // file only; an existing file keeps the mode it was made with.
    enum class Vacuum { Never, Incremental };
    // Defensive: no attached files, no writes to the schema, nothing trusted
    // from the file's schema; for files that only we write.
    enum class Hardening { None, Defensive };
    // Background: with Wal on a file, the log is copied back into the file
    // on a thread of the connection's own instead of in the commit that
    // filled it, so such a commit does not wait for the copy and its syncs.
    enum class Checkpoint { InCommit, Background };
    // Kept: the last connection to close leaves the log and its index file
    // where they are instead of removing them by name. For a file that
    // another process may move aside while this one has it open: removing by
    // name would take the log of the new file now at that name.
    enum class LogFiles { RemovedAtClose, Kept };

    Access access { Access::ReadWriteCreate };
    Threading threading { Threading::Serialized };
    Journal journal { Journal::Wal };
    Vacuum vacuum { Vacuum::Never };
    Hardening hardening { Hardening::None };
    Checkpoint checkpoint { Checkpoint::InCommit };
    LogFiles logFiles { LogFiles::RemovedAtClose };
    std::chrono::milliseconds busyTimeout { 5000 };
    SqliteErrorCodeMap errorCode { nullptr };
};

// The arguments of one call of a function the connection adds to SQL
// (0-based). Valid for the call only.
class SqliteArguments {
public:
    SqliteArguments(int count, sqlite3_value** values)
        : m_count(count)
        , m_values(values)
    {
    }

    int count() const { return m_count; }
    bool isNull(int index) const;
    qint64 integer(int index) const;
    QString text(int index) const;

private:
    int m_count;
    sqlite3_value** m_values;
};

using SqliteFunction = std::function<SqliteValue(const SqliteArguments&)>;

// A statement lent by the connection's cache: reset, bindings cleared and
// given back when the handle goes. Move-only.
class SqliteCachedStatement {
public:
    SqliteCachedStatement(SqliteStatement* statement, std::unique_ptr<SqliteStatement> owned, bool* inUse);
    SqliteCachedStatement(SqliteCachedStatement&& other) noexcept;
    SqliteCachedStatement& operator=(SqliteCachedStatement&&) = delete;
    ~SqliteCachedStatement();

    SqliteStatement* operator->() const { return m_statement; }
    SqliteStatement& operator*() const { return *m_statement; }

private:
    SqliteStatement* m_statement;
    std::unique_ptr<SqliteStatement> m_owned; // when the cached one was lent already
    bool* m_inUse;
};

// One SQLite connection with its statement cache.
//
// Thread: any, one at a time: the owner holds `mutex()` (recursive) for the
// whole of each use, statements and their rows included. Ownership: the
// opener's; statements and cached handles must go before it. Failures come
// back as errors carrying SQLite's message and extended code (filed under
// the code the owner's SqliteErrorCodeMap gives); nothing is retried beyond
// the busy timeout.
class SqliteConnection {
public:
    // What a file's log keeps on disk once copied back into the file: a
    // burst of commits (a rebuild, a long catch-up, readers that held the
    // log) no longer leaves it at its largest size for as long as the
    // program runs.
    static constexpr std::int64_t kLogSizeLimit = 4 * 1024 * 1024;

    // Opens `path` (":memory:" for a private in-memory database), creating it
    // unless asked not to. A symbolic link is refused.
    static Result<std::unique_ptr<SqliteConnection>> open(const std::string& path, const SqliteOptions& options);
    static Result<std::unique_ptr<SqliteConnection>> openInMemory(const SqliteOptions& options);
    // An in-memory database that every connection of this process naming
    // `name` shares (SQLite's memdb), with the locking of a file; it lives
    // while one of them is open.
    static Result<std::unique_ptr<SqliteConnection>> openSharedInMemory(const QString& name,
        const SqliteOptions& options);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::recursive_mutex& mutex() { return m_mutex; }

    // Makes the statement running now fail with SQLITE_INTERRUPT as soon as
    // it can. Any thread, without the mutex, while the connection is open.
    void interrupt();
    // How long a write waits for another connection's lock from now on.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    // With the log copied in the background: starts an empty log on that
    // thread, so that the next save does not wait for the sync of its
    // header. A write to the file (its header page, unchanged), so only for
    // a store opened to be written. Nothing otherwise.
    void startLogInBackground();

    // For a clean end of the process: every connection this process has
    // open on a file ends writing. Each waits for its statement in progress,
    // its background copy stops, and from then on it refuses every write
    // (SQLITE_READONLY), so that nothing adds to a log after it was emptied;
    // then each file's log is copied whole into the file and cut to nothing.
    // The connections stay open for threads that still read. Answers the
    // first failure (a log another process holds past the busy timeout);
    // the others are logged. Any thread; no connection's lock may be held.
    static Status finishWritingAtExit();

    // Closes now and says whether SQLite could (a last checkpoint may fail
    // on a full disk); the connection is unusable afterwards, even when the
    // close failed. Without it the destructor closes and logs a failure.
    Status close();

    // Runs fixed SQL that takes no values (schema, pragmas); several
    // statements may follow one another.
    Status execute(std::string_view sql);
    // A statement of the caller's own.
    Result<std::unique_ptr<SqliteStatement>> prepare(std::string_view sql);
    // The cached statement for this SQL text, prepared on first use. A text
    // already lent out gets a fresh statement of its own, so nested uses of
    // one text never share bindings. The cache keeps the most recent texts
    // up to a bound.
    Result<SqliteCachedStatement> cached(const std::string& sql);

    // Adds a deterministic SQL function for this connection's life.
    Status addFunction(const char* name, int arity, SqliteFunction function);

    // The last failure on this connection, as "what: message (extended code)".
    Error lastError(std::string_view what) const;
    qint64 changes() const;
    qint64 lastInsertRowId() const;
    std::size_t cachedStatementCount() const { return m_cache.size(); }

private:
    SqliteConnection(sqlite3* handle, SqliteErrorCodeMap errorCode);
    // The end of writing on this connection (see finishWritingAtExit), under
    // its lock; true when it may copy its file's log (it was opened to write).
    bool stopWriting();
    static Result<std::unique_ptr<SqliteConnection>> openWith(const std::string& path, const SqliteOptions& options,
        int extraFlags, bool isFile);
    Status configure(const SqliteOptions& options, bool isFile);
    Error errorFor(int extendedCode, std::string message) const;

    struct CacheEntry {
        std::unique_ptr<SqliteStatement> statement;
        bool inUse { false };
    };

    sqlite3* m_handle;
    std::unique_ptr<detail::BusyWait> m_busyWait;
    std::unique_ptr<detail::WalCheckpointer> m_checkpointer; // stopped before the handle closes
    SqliteErrorCodeMap m_errorCode;
    bool m_isWritableFile { false };
    std::recursive_mutex m_mutex;
    std::unordered_map<std::string, std::unique_ptr<CacheEntry>> m_cache;
    std::vector<std::unique_ptr<SqliteFunction>> m_functions;
};

} // namespace Platform
