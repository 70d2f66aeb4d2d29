#pragma once

#include <Platform/Result.h>
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>
#include <Platform/SqliteTransaction.h>

#include <memory>
#include <string>

namespace Platform::detail {

enum class StoreConnectionKind { File, Memory };

// Opens (creating if needed) one connection of a store: WAL with a busy
// timeout on a file, foreign keys off (the delete rules are ours), the
// text-matching function fetches use, and every SQLite failure filed as
// ObjectStoreErrorCode::Sqlite.
//
// The connection's recursive mutex serializes its users: a file store gives
// every context its own connection (the lock is then uncontended), an
// in-memory store shares one among all its contexts. Every use, statements
// and their rows included, holds that lock (a connection opened for the
// setup of a store is used by its opener alone), so the connection is opened
// without SQLite's own mutex.
Result<std::unique_ptr<SqliteConnection>> openStoreConnection(const std::string& path, StoreConnectionKind kind);

} // namespace Platform::detail
