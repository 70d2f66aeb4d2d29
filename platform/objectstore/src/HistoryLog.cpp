/*
 * Serves the store's persistent history: it reads logged transactions, keeps a last-read token for
 * each registered reader and deletes what is no longer needed. The public methods take the
 * connection's mutex; the private helpers take none and rely on the caller holding it. A trim asks
 * trimLimit() how far the slowest reader has come, lets deleteBatch() remove transactions up to
 * there, and records the highest token removed in `_metadata`. transactionsAfter() and lastToken()
 * consult that record, so an emptied log still knows its place and a reader that fell behind gets
 * an error.
 */
#include "HistoryLog.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/ObjectStoreError.h>

#include <QStringList>

#include <algorithm>
#include <map>

namespace Platform::detail {

namespace {

// The highest transaction a trim or a deletion removed.
constexpr const char* kTrimmedThroughKey = "historyTrimmedThrough";

} // namespace

// Works in two passes: the first query builds the transactions in id order, the second attaches
// the changes to them. The results hold what was committed when each query ran.
Result<std::vector<HistoryTransaction>> HistoryLog::transactionsAfter(HistoryToken token)
{
    // Held across the expiry check and both queries, so a trim through this connection cannot
    // remove rows between them.
    std::lock_guard lock(m_database.mutex());
    auto trimmed = trimmedThrough();
    TOLVAN_TRY(trimmed);
    // A token equal to the mark is still good. Trimmed through 40, a reader at 40 continues with
    // 41 and has missed nothing, while a reader at 39 would miss 40 and gets HistoryExpired.
    if (token < *trimmed) {
        return objectStoreError(ObjectStoreErrorCode::HistoryExpired,
            "history after " + std::to_string(token.value) + " was trimmed through " + std::to_string(trimmed->value));
    }
    std::vector<HistoryTransaction> transactions;
    // Maps a transaction id to its position in the vector. Positions stay right when push_back
    // moves the elements, which pointers to them would not.
    std::map<qint64, std::size_t> indexOf;
    {
        auto statement = m_database.prepare("SELECT id, timestamp, context FROM _history_transaction WHERE id > ? ORDER BY id");
        TOLVAN_TRY(statement);
        (*statement)->bind(1, SqliteValue::fromInteger(token.value));
        auto status = forEachRow(**statement, [&](const SqliteRow& row) {
            HistoryTransaction transaction;
            transaction.token = HistoryToken { row.integer(0) };
            transaction.timestamp = Timestamp(std::chrono::microseconds(row.integer(1)));
            transaction.contextName = row.text(2).toStdString();
            indexOf[transaction.token.value] = transactions.size();
            transactions.push_back(std::move(transaction));
        });
        TOLVAN_TRY(status);
    }
    auto statement = m_database.prepare(
        // Ordered the way the transaction index holds the rows (by transaction,
        // then by rowid), so only the changes after the token are read: by
        // rowid alone SQLite scans the whole history on every catch-up.
        "SELECT transaction_id, entity, pk, kind, keys FROM _history_change WHERE transaction_id > ? "
        "ORDER BY transaction_id, rowid");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromInteger(token.value));
    auto status = forEachRow(**statement, [&](const SqliteRow& row) {
        auto transaction = indexOf.find(row.integer(0));
        const EntityDescription* entity = m_model.entityWithCode(static_cast<int>(row.integer(1)));
        const qint64 kind = row.integer(3);
        // Skips a change whose transaction the first query did not return, whose entity code the
        // model does not know, or whose kind is outside 1 to 3. The range check has to come before
        // the cast to HistoryChangeKind below.
        if (transaction == indexOf.end() || !entity || kind < 1 || kind > 3)
            return;
        HistoryChange change;
        change.object = ObjectID::permanent(*entity, row.integer(2), m_storeTag);
        change.kind = static_cast<HistoryChangeKind>(kind);
        // The keys are one comma-separated text: "title,pinned" gives two keys. Skipping empty
        // parts makes an empty text give no keys instead of one empty key.
        for (const QString& key : row.text(4).split(QLatin1Char(','), Qt::SkipEmptyParts))
            change.changedKeys.push_back(key.toStdString());
        transactions[transaction->second].changes.push_back(std::move(change));
    });
    TOLVAN_TRY(status);
    return transactions;
}

// The larger of the highest id in the log and the trimmed mark. With ids up to 12 and a mark of 9
// it answers 12; with an empty log and a mark of 12 it still answers 12.
Result<HistoryToken> HistoryLog::lastToken()
{
    std::lock_guard lock(m_database.mutex());
    auto statement = m_database.prepare("SELECT coalesce(max(id), 0) FROM _history_transaction");
    TOLVAN_TRY(statement);
    auto largest = singleValue<qint64>(**statement);
    TOLVAN_TRY(largest);
    const HistoryToken last { largest->value_or(0) };
    // Once everything is trimmed the log is empty, yet the place stays.
    auto trimmed = trimmedThrough();
    TOLVAN_TRY(trimmed);
    return std::max(last, *trimmed);
}

// Deletes regardless of where the registered readers stand. A reader whose token is below the
// resulting mark gets HistoryExpired on its next transactionsAfter().
Status HistoryLog::deleteUpTo(HistoryToken token)
{
    std::lock_guard lock(m_database.mutex());
    SqliteTransaction transaction(m_database);
    TOLVAN_TRY(transaction.begin());
    // A limit of 0 means no batching: everything up to the token goes in this one transaction.
    TOLVAN_TRY(deleteBatch(token, 0));
    return transaction.commit();
}

// The new row has a NULL token, which holds back trimming until the reader stores its first token.
// Registering a name again changes nothing, so a reader can do it on each start and keep its
// place.
Status HistoryLog::registerReader(const std::string& reader)
{
    std::lock_guard lock(m_database.mutex());
    TOLVAN_TRY(ensureReaderTable());
    auto statement = m_database.cached("INSERT OR IGNORE INTO _history_reader (name, token) VALUES (?, NULL)");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromText(QString::fromStdString(reader)));
    return stepUntilDone(**statement);
}

// An upsert: a name that was not registered becomes a reader here. The token replaces the old one
// without a comparison, so a reader can also be set back.
Status HistoryLog::setReaderToken(const std::string& reader, HistoryToken token)
{
    std::lock_guard lock(m_database.mutex());
    TOLVAN_TRY(ensureReaderTable());
    auto statement = m_database.cached("INSERT INTO _history_reader (name, token) VALUES (?1, ?2) "
                                       "ON CONFLICT(name) DO UPDATE SET token = excluded.token");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromText(QString::fromStdString(reader)));
    (*statement)->bind(2, SqliteValue::fromInteger(token.value));
    return stepUntilDone(**statement);
}

// Removing the slowest reader can raise the trim limit at once; removing the last one stops
// trimming. An unknown name deletes no row and is no error.
Status HistoryLog::unregisterReader(const std::string& reader)
{
    std::lock_guard lock(m_database.mutex());
    TOLVAN_TRY(ensureReaderTable());
    auto statement = m_database.cached("DELETE FROM _history_reader WHERE name = ?");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromText(QString::fromStdString(reader)));
    return stepUntilDone(**statement);
}

// Empty both for a name that is not registered and for a reader that has not stored a token yet;
// the two cases are not told apart.
Result<std::optional<HistoryToken>> HistoryLog::readerToken(const std::string& reader)
{
    std::lock_guard lock(m_database.mutex());
    TOLVAN_TRY(ensureReaderTable());
    auto statement = m_database.cached("SELECT token FROM _history_reader WHERE name = ?");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromText(QString::fromStdString(reader)));
    auto stored = singleValue<qint64>(**statement);
    TOLVAN_TRY(stored);
    if (!*stored)
        return std::optional<HistoryToken>();
    return std::optional<HistoryToken>(HistoryToken { **stored });
}

// With 25 transactions that all readers have passed and a batch size of 10, the rounds delete 10,
// 10 and 5, and the short round ends the loop. With exactly 20, a third round deletes 0 and ends
// it.
Result<std::size_t> HistoryLog::trim(std::size_t batchSize)
{
    // A batch of 0 would mean "no limit" to deleteBatch(), so it is raised to 1 here.
    const std::size_t batch = std::max<std::size_t>(batchSize, 1);
    std::size_t total = 0;
    while (true) {
        // One short transaction per batch: a save waits for one batch at most.
        std::lock_guard lock(m_database.mutex());
        // Asked again in each round, because the mutex is released between rounds and a reader may
        // have registered, moved or left meanwhile.
        auto limit = trimLimit();
        TOLVAN_TRY(limit);
        if (!*limit)
            return total;
        SqliteTransaction transaction(m_database);
        TOLVAN_TRY(transaction.begin());
        auto deleted = deleteBatch(**limit, batch);
        TOLVAN_TRY(deleted);
        TOLVAN_TRY(transaction.commit());
        total += *deleted;
        // Fewer than a full batch means nothing is left below the limit. The pages are given back
        // after the commit, while the mutex is still held.
        if (*deleted < batch) {
            if (total > 0)
                giveBackFreePages();
            return total;
        }
    }
}

// Trims follow the readers, so this runs shortly after every change. Giving
// pages back is a write, which a save on another connection would wait for:
// it runs only once a few pages are free (the history frees one now and
// then, deleted items many), and gives back a bounded number at a time.
// Housekeeping: a failure (or a store made without incremental vacuum)
// leaves the pages for later saves to reuse.
void HistoryLog::giveBackFreePages()
{
    auto statement = m_database.cached("PRAGMA freelist_count");
    if (!statement)
        return;
    auto free = singleValue<qint64>(**statement);
    if (!free || free->value_or(0) < kFreePagesWorthGivingBack)
        return;
    (void)m_database.execute("PRAGMA incremental_vacuum(" + std::to_string(kPagesGivenBackPerTrim) + ")");
}

Status HistoryLog::ensureReaderTable()
{
    return m_database.execute("CREATE TABLE IF NOT EXISTS _history_reader (name TEXT PRIMARY KEY, token INTEGER)");
}

// The mark is stored as decimal text. Without a record the default token is answered.
Result<HistoryToken> HistoryLog::trimmedThrough()
{
    auto statement = m_database.cached("SELECT value FROM _metadata WHERE key = ?");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromText(QString::fromLatin1(kTrimmedThroughKey)));
    auto stored = singleValue<QString>(**statement);
    TOLVAN_TRY(stored);
    if (!*stored)
        return HistoryToken {};
    return HistoryToken { (*stored)->toLongLong() };
}

// The token every registered reader has passed; none while no reader is
// registered or one has never read (NULL sorts first in min()).
Result<std::optional<HistoryToken>> HistoryLog::trimLimit()
{
    TOLVAN_TRY(ensureReaderTable());
    auto statement = m_database.cached(
        "SELECT count(*), count(token), min(token) FROM _history_reader");
    TOLVAN_TRY(statement);
    auto limit = firstRow(**statement, [](const SqliteRow& row) -> std::optional<HistoryToken> {
        const qint64 readers = row.integer(0);
        const qint64 withToken = row.integer(1);
        // count(token) leaves out NULLs, so a smaller number than count(*) means some reader has
        // never stored a token. Tokens 12, 7 and NULL give 3 and 2, hence no limit; 12 and 7 alone
        // give a limit of 7.
        if (readers == 0 || withToken < readers)
            return std::nullopt;
        return HistoryToken { row.integer(2) };
    });
    TOLVAN_TRY(limit);
    return limit->value_or(std::nullopt);
}

Result<std::size_t> HistoryLog::deleteBatch(HistoryToken token, std::size_t limit)
{
    // The batch's last transaction, so changes and transactions go by one bound.
    HistoryToken through = token;
    if (limit > 0) {
        // Turns the row limit into an id bound, since ids may have gaps. With ids 3, 4, 9 and 12,
        // a token of 12 and a limit of 3, the bound is 9.
        auto last = m_database.cached(
            "SELECT max(id) FROM (SELECT id FROM _history_transaction WHERE id <= ? ORDER BY id LIMIT ?)");
        TOLVAN_TRY(last);
        (*last)->bind(1, SqliteValue::fromInteger(token.value));
        (*last)->bind(2, SqliteValue::fromInteger(static_cast<qint64>(limit)));
        auto largest = singleValue<qint64>(**last);
        TOLVAN_TRY(largest);
        // max() over no rows is NULL: nothing is left up to the token, and the mark stays as it
        // is.
        if (!*largest)
            return std::size_t { 0 };
        through = HistoryToken { **largest };
    }
    std::size_t deleted = 0;
    // The count is overwritten on each pass, so the transactions must come second: the answer is
    // the number of transactions, which trim() compares with its batch size, not the number of
    // changes.
    for (const char* sql : { "DELETE FROM _history_change WHERE transaction_id <= ?", "DELETE FROM _history_transaction WHERE id <= ?" }) {
        auto statement = m_database.cached(sql);
        TOLVAN_TRY(statement);
        (*statement)->bind(1, SqliteValue::fromInteger(through.value));
        TOLVAN_TRY(stepUntilDone(**statement));
        deleted = static_cast<std::size_t>(m_database.changes());
    }
    auto trimmed = trimmedThrough();
    TOLVAN_TRY(trimmed);
    // The mark only moves up. Deleting up to 5 when 9 is already recorded leaves 9.
    if (*trimmed < through) {
        auto record = m_database.cached("INSERT INTO _metadata (key, value) VALUES (?1, ?2) "
                                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        TOLVAN_TRY(record);
        (*record)->bind(1, SqliteValue::fromText(QString::fromLatin1(kTrimmedThroughKey)));
        (*record)->bind(2, SqliteValue::fromText(QString::number(through.value)));
        TOLVAN_TRY(stepUntilDone(**record));
    }
    return deleted;
}

} // namespace Platform::detail
