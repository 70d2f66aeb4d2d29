#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// SQLite's extended result codes, as the codes of the Sqlite domain:
// `SqliteErrorCode { SQLITE_CONSTRAINT_UNIQUE }`.
enum class SqliteErrorCode : int {};
constexpr ErrorDomain errorDomainOf(SqliteErrorCode) { return ErrorDomain::Sqlite; }

// How a connection's owner files SQLite's failures: from SQLite's extended
// result code and the message to an error of the owner's own domain (a
// store's "SQL failed", an index's "damaged file"). Without one, the error
// is of the Sqlite domain with the extended code.
using SqliteErrorCodeMap = Error (*)(int extendedCode, std::string message);

// Every failure of this layer that no owner files is made here.
Error sqliteError(int extendedCode, std::string message);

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
