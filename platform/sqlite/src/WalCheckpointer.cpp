#include "WalCheckpointer.h"

#include "SqliteLog.h"

#include <sqlite3.h>

#include <pthread.h>

namespace Platform::detail {

WalCheckpointer::WalCheckpointer(std::string path)
    : m_path(std::move(path))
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
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_requested)
            return;
        m_requested = true;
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
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping)
            break;
        m_requested = false;
        m_copying = true;
        lock.unlock();
        copy(handle);
        lock.lock();
        m_copying = false;
        m_idle.notify_all();
    }
    sqlite3_close_v2(handle);
}

void WalCheckpointer::copy(sqlite3*& handle)
{
    int status = SQLITE_OK;
    if (!handle) {
        // Never creates the file nor follows a link: the owner's file or nothing.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        status = sqlite3_open_v2(m_path.c_str(), &handle, flags, nullptr);
        // A new connection knows the file is in WAL mode only once it read it.
        if (status == SQLITE_OK)
            status = sqlite3_exec(handle, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    int logPages = 0;
    int copiedPages = 0;
    if (status == SQLITE_OK)
        status = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages);
    if (status == SQLITE_OK && logPages >= 0) {
        // Copied whole, the log starts over at the next commit only if no
        // reader still reads from it then; readers that follow one another
        // (the search index catching up) can keep it growing for good. A
        // short wait for them, holding writers back as briefly, lets it
        // start over. Not in time: the next request tries again.
        if (copiedPages == logPages && logPages > 0) {
            sqlite3_busy_timeout(handle, kReaderWaitMilliseconds);
            sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            sqlite3_busy_timeout(handle, 0);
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

} // namespace Platform::detail
