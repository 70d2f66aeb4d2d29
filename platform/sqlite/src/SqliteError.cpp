/*
 * Builds errors that carry SQLite's extended code, and tells damage from other failures by the
 * primary code.
 */
#include <Platform/SqliteError.h>

#include <sqlite3.h>

namespace Platform {

Error sqliteError(int extendedCode, std::string message)
{
    return Error { SqliteErrorCode { extendedCode }, std::move(message) };
}

bool isSqliteDamage(int extendedCode)
{
    const int primary = sqlitePrimaryCode(extendedCode);
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

} // namespace Platform
