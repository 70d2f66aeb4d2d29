#include "SearchConnection.h"

#include <Platform/SearchIndex.h>

namespace Platform::detail {

namespace {

int searchErrorCode(int extendedCode)
{
    return static_cast<int>(isSqliteDamage(extendedCode) ? SearchIndexErrorCode::Damaged : SearchIndexErrorCode::Sqlite);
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
        if (connection.error().code == static_cast<int>(SearchIndexErrorCode::Damaged))
            return connection.error();
        return searchIndexError(SearchIndexErrorCode::Io, "cannot open the search index: " + connection.error().message);
    }
    return std::shared_ptr<SqliteConnection>(std::move(*connection));
}

} // namespace Platform::detail
