#pragma once

#include "StoreConnection.h"

#include <Platform/PersistentHistory.h>
#include <Platform/Result.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class ManagedObjectModel;
}

namespace Platform::detail {

// Reads and trims the store's transaction log (written by ContextSaver), and
// keeps its readers: each registered reader's last-read token is stored in
// the store (`_history_reader`), and a trim deletes only what every reader
// has passed. The highest deleted transaction is kept too (in `_metadata`),
// so a reader asking for transactions that are gone is told so instead of
// getting a silent gap.
//
// Thread: the caller's, under the connection's mutex. SQL failures are
// answered as Sqlite errors; nothing is left half-deleted.
class HistoryLog {
public:
    HistoryLog(SqliteConnection& database, const ManagedObjectModel& model, std::uint32_t storeTag)
        : m_database(database)
        , m_model(model)
        , m_storeTag(storeTag)
    {
    }

    // Transactions after the token, oldest first. Changes of entities the
    // model no longer has are left out.
    // HistoryExpired when transactions after the token were trimmed.
    Result<std::vector<HistoryTransaction>> transactionsAfter(HistoryToken token);
    Result<HistoryToken> lastToken();
    Status deleteUpTo(HistoryToken token);

    Status registerReader(const std::string& reader);
    Status setReaderToken(const std::string& reader, HistoryToken token);
    Status unregisterReader(const std::string& reader);
    Result<std::optional<HistoryToken>> readerToken(const std::string& reader);
    // Deletes the transactions every registered reader has read, at most
    // `batchSize` of them per SQL transaction, oldest first; answers how many
    // went. Nothing goes while no reader is registered, or while one has
    // never read. After a trim, free pages of the file go back to the file
    // system, a bounded number at a time.
    Result<std::size_t> trim(std::size_t batchSize);

private:
    // 64 KB and 1 MB of 4 KB pages.
    static constexpr qint64 kFreePagesWorthGivingBack = 16;
    static constexpr int kPagesGivenBackPerTrim = 256;

    void giveBackFreePages();
    Status ensureReaderTable();
    Result<HistoryToken> trimmedThrough();
    Result<std::optional<HistoryToken>> trimLimit();
    // Deletes the transactions up to `token`, at most `limit` of them (all
    // when 0), and records the highest one deleted; inside a transaction.
    Result<std::size_t> deleteBatch(HistoryToken token, std::size_t limit);

    SqliteConnection& m_database;
    const ManagedObjectModel& m_model;
    std::uint32_t m_storeTag;
};

} // namespace Platform::detail
