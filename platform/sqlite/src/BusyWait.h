#pragma once

#include <chrono>

struct sqlite3;

namespace Platform::detail {

// How a connection waits for another's write to end before it gives up with
// "database is locked".
//
// SQLite's own waiting sleeps a whole millisecond and more between tries.
// The writers a connection meets are mostly this program's own short
// transactions (the search index noting what it read, a history trim), done
// in tens of microseconds: a copy's save waited a millisecond behind each of
// them. The waits here start at 25 µs and grow to 1 ms, within the same
// time limit.
//
// Thread: used by one connection, under that connection's lock.
class BusyWait {
public:
    // No waiting at all for a limit of zero or less.
    void install(sqlite3* handle, std::chrono::milliseconds limit);

    // The pause before try `attempt` (from 0), at most `remaining`.
    static std::chrono::microseconds pause(int attempt, std::chrono::microseconds remaining);

private:
    static int waitOnce(void* self, int attempt);

    std::chrono::milliseconds m_limit { 0 };
    std::chrono::steady_clock::time_point m_since;
};

} // namespace Platform::detail
