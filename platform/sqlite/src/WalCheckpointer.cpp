#include "WalCheckpointer.h"

#include "SqliteLog.h"

#include <sqlite3.h>

#include <pthread.h>

#include <string>
#include <utility>

namespace Platform::detail {

WalCheckpointer::WalCheckpointer(std::string path, std::int64_t logSizeLimit)
    : m_path(std::move(path))
    , m_logSizeLimit(logSizeLimit)
{
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void WalCheckpointer::attach(sqlite3* handle)
{
    sqlite3_wal_hook(
        handle,
        [](void* self, sqlite3* committing, const char* database, int pages) {
            auto* checkpointer = static_cast<WalCheckpointer*>(self);
            if (pages >= kPagesBeforeCopyInCommit)
                checkpointer->copyInCommit(committing, database);
            else if (pages >= kPagesBeforeCopy)
                checkpointer->request();
            return SQLITE_OK;
        },
        this);
}

void WalCheckpointer::copyInCommit(sqlite3* committing, const char* database)
{
    // Commits that follow one another faster than the copies beside them
    // leave the log growing: past the bound the commit copies, as SQLite
    // does by default, once a copy of this thread that is running has ended
    // (a second copy gives up at once while one runs; nothing waits for
    // another inside a commit).
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_copying; });
    }
    sqlite3_wal_checkpoint_v2(committing, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void WalCheckpointer::request()
{
    ask(m_requested);
}

void WalCheckpointer::requestLogStart()
{
    ask(m_logStartRequested);
}

// A request while the same one waits is that request.
void WalCheckpointer::ask(bool& requested)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || requested)
            return;
        requested = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void WalCheckpointer::run()
{
    pthread_setname_np(pthread_self(), "wal-copy");
    // Opened on the thread's first copy and closed as it ends, before the
    // owner's connection closes: never the file's last connection, whose
    // close would copy and remove the log itself.
    sqlite3* handle = nullptr;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_logStartRequested || m_stopping; });
        if (m_stopping)
            break;
        const bool copying = std::exchange(m_requested, false);
        const bool starting = std::exchange(m_logStartRequested, false);
        m_copying = true;
        lock.unlock();
        if (copying && open(handle))
            copy(handle);
        // A failed copy closes the connection; the start opens it again.
        if (starting && open(handle))
            startLog(handle);
        lock.lock();
        m_copying = false;
        m_idle.notify_all();
    }
    sqlite3_close_v2(handle);
}

bool WalCheckpointer::open(sqlite3*& handle)
{
    if (handle)
        return true;
    // Never creates the file nor follows a link: the owner's file or nothing.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    int status = sqlite3_open_v2(m_path.c_str(), &handle, flags, nullptr);
    // A new connection knows the file is in WAL mode only once it read it.
    // Its own commits (a log's start) sync as the owner's do: the log's
    // header when a log starts, not the log again at every commit. The log it
    // starts over is cut back to the limit by its first commit, the start
    // below: a log that a burst made long shrinks right after its copy.
    const std::string setup = "PRAGMA schema_version; PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit = "
        + std::to_string(m_logSizeLimit);
    if (status == SQLITE_OK)
        status = sqlite3_exec(handle, setup.c_str(), nullptr, nullptr, nullptr);
    if (status == SQLITE_OK)
        return true;
    // Busy: a closing connection's copy runs; the next request opens again.
    if (status != SQLITE_BUSY)
        sqliteLog().write(LogType::Error, std::string("opening the log's own connection failed: ")
                + (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status)));
    sqlite3_close_v2(handle);
    handle = nullptr;
    return false;
}

void WalCheckpointer::copy(sqlite3*& handle)
{
    int status = SQLITE_OK;
    int logPages = 0;
    int copiedPages = 0;
    // Commits go on while a pass copies and syncs (milliseconds); passes
    // follow until one finds nothing new, so that the restart below, which
    // holds writers back, has nothing left to copy and sync.
    bool settled = false;
    for (int pass = 0; status == SQLITE_OK && pass < kCopyPasses && !settled; ++pass) {
        const int before = logPages;
        status = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages);
        if (copiedPages != logPages)
            break;
        settled = logPages == before;
    }
    if (status == SQLITE_OK && logPages >= 0) {
        // Copied whole, the log starts over at the next commit only if no
        // reader still reads from it then; readers that follow one another
        // (the search index catching up) can keep it growing for good. A
        // short wait for them, holding writers back as briefly, lets it
        // start over. Not in time: the next request tries again. Commits
        // that never pause (copies one after another) leave every pass
        // something new: the restart then waits for a larger log, as it
        // copies and syncs those last pages while writers wait.
        const bool restart = settled || logPages >= kPagesBeforeForcedRestart;
        if (restart && copiedPages == logPages && logPages > 0) {
            // Writers wait all that time: the short steps end it as soon
            // as the readers are gone, not a millisecond later.
            m_readerWait.install(handle, std::chrono::milliseconds(kReaderWaitMilliseconds));
            const int restarted = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            m_readerWait.install(handle, std::chrono::milliseconds(0));
            if (restarted == SQLITE_OK)
                startLog(handle);
        }
        return;
    }
    // Busy: another copy runs (a closing connection's); the next request copies the rest.
    if (status != SQLITE_BUSY)
        sqliteLog().write(LogType::Error, std::string("copying the write-ahead log failed: ")
                + (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status)));
    sqlite3_close_v2(handle);
    handle = nullptr;
}

// The commit that starts a log writes its header and syncs it, and waits for
// that sync: a millisecond on a good disk, far more on a busy one. Written
// here first (the header page of the file, unchanged, is the smallest
// change there is), the owner's next save only adds to the log. A log
// copied whole (none, or one the copy above waited out its readers for)
// starts over with this commit, which also cuts the file back to the size
// limit. Busy or failed: the next commit starts the log itself, as it would
// anyway.
void WalCheckpointer::startLog(sqlite3* handle)
{
    int logPages = -1;
    int copiedPages = -1;
    if (sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages) != SQLITE_OK
        || logPages != copiedPages)
        return;
    if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    // Read in the write transaction: no other writer can change it between.
    sqlite3_stmt* statement = nullptr;
    sqlite3_int64 version = -1;
    if (sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    const std::string rewrite = "PRAGMA user_version = " + std::to_string(version);
    if (version < 0 || sqlite3_exec(handle, rewrite.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace Platform::detail
