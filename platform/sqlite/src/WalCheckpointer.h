#pragma once

#include "BusyWait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace Platform::detail {

// Copies a database's write-ahead log back into its file on a thread of its
// own, for one connection whose commits must not wait for that copy and its
// syncs (the one that saves each capture on the main thread).
//
// The copies go through a connection of the thread's own and are passive:
// they never wait for readers or writers, and a later request copies what
// one left; only a whole copy waits a moment for readers, so that the log
// can start over. The same thread starts a log that is empty, so that no
// commit of the owner waits for the sync of its header. The thread starts on
// the first request.
//
// Thread: request() from the owner's commits, requestLogStart() from any;
// destruction waits for work in progress, so no connection to the file
// outlives the owner's.
class WalCheckpointer {
public:
    // `logSizeLimit`: what the log is cut back to as this thread starts it
    // over (SQLite's journal_size_limit).
    WalCheckpointer(std::string path, std::int64_t logSizeLimit);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // The log holds this many pages from which one copy is asked for.
    static constexpr int kPagesBeforeCopy = 1000;
    // ... and from this many the commit copies it itself.
    static constexpr int kPagesBeforeCopyInCommit = 4 * kPagesBeforeCopy;
    // How long a copied log waits for its last readers before it starts over.
    static constexpr int kReaderWaitMilliseconds = 5;
    // Copy passes at most before the restart.
    static constexpr int kCopyPasses = 4;
    // From this many pages a log starts over even when commits came during
    // the last pass.
    static constexpr int kPagesBeforeForcedRestart = 3 * kPagesBeforeCopy;

    // Installs the request on `handle`'s commits in place of SQLite's own
    // copy on the committing thread.
    void attach(sqlite3* handle);
    // Asks for a copy; a request while one is waiting is the same request.
    void request();
    // Asks for an empty log to be started: see startLog().
    void requestLogStart();

private:
    void copyInCommit(sqlite3* committing, const char* database);
    void ask(bool& requested);
    void run();
    bool open(sqlite3*& handle);
    void copy(sqlite3*& handle);
    void startLog(sqlite3* handle);

    std::string m_path;
    std::int64_t m_logSizeLimit;
    BusyWait m_readerWait; // the copying thread's, for its connection
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle; // a running copy has ended
    bool m_requested { false };
    bool m_logStartRequested { false };
    bool m_copying { false };
    bool m_stopping { false };
    std::thread m_thread;
};

} // namespace Platform::detail
