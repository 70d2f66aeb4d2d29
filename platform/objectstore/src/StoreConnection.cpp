#include "StoreConnection.h"

#include "TextMatching.h"

#include <Platform/ObjectStoreError.h>

namespace Platform::detail {

namespace {

Error storeErrorCode(int, std::string message)
{
    return objectStoreError(ObjectStoreErrorCode::Sqlite, std::move(message));
}

// tolvan_text(operator, options, lhs, rhs): the in-memory evaluator's text
// comparison, so that SQL and memory agree on case and diacritics.
SqliteValue textFunction(const SqliteArguments& arguments)
{
    if (arguments.isNull(2) || arguments.isNull(3))
        return SqliteValue::null();
    const auto op = static_cast<int>(arguments.integer(0));
    const auto options = static_cast<unsigned>(arguments.integer(1));
    return SqliteValue::fromInteger(textOperatorMatches(op, options, arguments.text(2), arguments.text(3)) ? 1 : 0);
}

} // namespace

Result<std::unique_ptr<SqliteConnection>> openStoreConnection(const std::string& path, StoreConnectionKind kind)
{
    SqliteOptions options;
    options.errorCode = &storeErrorCode;
    // A save on the main thread would otherwise now and then copy the whole
    // log into the file and sync both before it returns.
    options.checkpoint = SqliteOptions::Checkpoint::Background;
    // Trimming the history and deleting items free pages; a new store can
    // give them back to the file system (HistoryLog::trim does).
    options.vacuum = SqliteOptions::Vacuum::Incremental;
    // Every use of a store's connection holds its lock (see the header), so
    // SQLite's own mutex, taken again in each call (a long fetch makes a few
    // per row), guards nothing more.
    options.threading = SqliteOptions::Threading::MultiThread;
    auto connection = kind == StoreConnectionKind::Memory ? SqliteConnection::openInMemory(options)
                                                          : SqliteConnection::open(path, options);
    if (!connection)
        return objectStoreError(ObjectStoreErrorCode::Sqlite, "cannot open the store: " + connection.error().message);
    TOLVAN_TRY((*connection)->addFunction("tolvan_text", 4, &textFunction));
    TOLVAN_TRY((*connection)->execute("PRAGMA foreign_keys=OFF"));
    return connection;
}

} // namespace Platform::detail
