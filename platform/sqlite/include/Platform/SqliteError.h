#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// How a connection's owner files SQLite's failures: from SQLite's extended
// result code to the Error::code its callers know (a store's "SQL failed",
// an index's "damaged file"). Without one, Error::code is the extended code.
using SqliteErrorCodeMap = int (*)(int extendedCode);

// Every failure of this layer is made here.
Error sqliteError(int code, std::string message);

// True when SQLite's code says the file is no database or is corrupt:
// damage, as opposed to a failure to reach or lock the file.
bool isSqliteDamage(int extendedCode);

// The primary result code of an extended one (SQLITE_CONSTRAINT of
// SQLITE_CONSTRAINT_UNIQUE).
constexpr int sqlitePrimaryCode(int extendedCode)
{
    return extendedCode & 0xff;
}

} // namespace Platform
