#pragma once

#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>
#include <Platform/SqliteTransaction.h>

namespace Platform {

// Checks that the database is ours and of a schema we know, then makes the
// tables when it is new. A file of another program, or of a newer schema, is
// refused before anything is written to it.
// The first column of the first row of fixed SQL (a pragma, a count) as an
// integer; 0 without a row or when it is null.
Result<std::int64_t> integerOf(SqliteConnection& connection, const std::string& sql);

Status prepareLocalCloudSchema(SqliteConnection& connection, bool isMemory);

} // namespace Platform
