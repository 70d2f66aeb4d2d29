#pragma once

#include <Platform/Result.h>
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>
#include <Platform/SqliteTransaction.h>

#include <memory>
#include <string>

namespace Platform::detail {

enum class SearchConnectionKind { File, Memory };

// Opens one connection of the index: WAL with a busy timeout on a file,
// free pages given back on request (on a new file),
// hardened (the file is ours alone: nothing attached, nothing trusted from
// its schema beyond FTS5's), guarded by its owner's lock only. SQLite's
// failures come back as SearchIndexErrorCode::Damaged when the file is no
// database or corrupt, else as ::Sqlite; a file that cannot be opened at
// all as ::Io.
Result<std::shared_ptr<SqliteConnection>> openSearchConnection(const std::string& path, SearchConnectionKind kind);

} // namespace Platform::detail
