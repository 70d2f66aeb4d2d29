#include "SearchConnection.h"

#include <Platform/SearchIndex.h>

namespace Platform::detail {

namespace {

Error searchErrorCode(int extendedCode, std::string message)
{
    return searchIndexError(isSqliteDamage(extendedCode) ? SearchIndexErrorCode::Damaged : SearchIndexErrorCode::Sqlite,
        std::move(message));
}

} // namespace

Result<std::shared_ptr<SqliteConnection>> openSearchConnection(const std::string& path, SearchConnectionKind kind)
{
    SqliteOptions options;
    options.threading = SqliteOptions::Threading::MultiThread;
    options.hardening = SqliteOptions::Hardening::Defensive;
    options.vacuum = SqliteOptions::Vacuum::Incremental;
    options.errorCode = &searchErrorCode;
    auto connection = kind == SearchConnectionKind::Memory ? SqliteConnection::openInMemory(options)
                                                           : SqliteConnection::open(path, options);
    if (!connection) {
        // A damaged file is told apart: the index replaces it.
        if (hasCode(connection.error(), SearchIndexErrorCode::Damaged))
            return connection.error();
        return searchIndexError(SearchIndexErrorCode::Io, "cannot open the search index: " + connection.error().message);
    }
    // A search reads a few pages of each word list, and indexing appends and
    // merges, reading each page once: 256 KB of cached pages instead of the
    // 2 MB default showed no difference in time, and a cache once filled
    // stays for as long as the program runs.
    TOLVAN_TRY((*connection)->execute("PRAGMA cache_size = -256"));
    return std::shared_ptr<SqliteConnection>(std::move(*connection));
}

} // namespace Platform::detail
