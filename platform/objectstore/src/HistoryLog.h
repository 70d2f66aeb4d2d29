#pragma once

#include "SqliteDatabase.h"

#include <Platform/PersistentHistory.h>
#include <Platform/Result.h>

#include <vector>

namespace Platform {
class ManagedObjectModel;
}

namespace Platform::detail {

// Reads and trims the store's transaction log (written by ContextSaver).
class HistoryLog {
public:
    HistoryLog(SqliteDatabase& database, const ManagedObjectModel& model, std::uint32_t storeTag)
        : m_database(database)
        , m_model(model)
        , m_storeTag(storeTag)
    {
    }

    // Transactions after the token, oldest first. Changes of entities the
    // model no longer has are left out.
    Result<std::vector<HistoryTransaction>> transactionsAfter(HistoryToken token);
    Result<HistoryToken> lastToken();
    Status deleteUpTo(HistoryToken token);

private:
    SqliteDatabase& m_database;
    const ManagedObjectModel& m_model;
    std::uint32_t m_storeTag;
};

} // namespace Platform::detail
