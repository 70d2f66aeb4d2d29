#pragma once

#include <Platform/Result.h>

namespace Platform {

class SqliteConnection;

// BEGIN IMMEDIATE ... COMMIT: the write lock is taken at the start (waiting
// up to the busy timeout), so a transaction never fails half-way for
// another writer. Rolled back when it goes uncommitted, an early return on
// an error included.
//
// Thread: the connection's, under its mutex, for the transaction's life.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection)
        : m_connection(connection)
    {
    }
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    Status begin();
    // A read: BEGIN (deferred), so every read until commit sees one
    // snapshot, and other writers go on meanwhile.
    Status beginRead();
    Status commit();

private:
    SqliteConnection& m_connection;
    bool m_open { false };
};

} // namespace Platform
