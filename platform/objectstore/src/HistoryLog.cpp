#include "HistoryLog.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObjectModel.h>

#include <QStringList>

#include <map>

namespace Platform::detail {

Result<std::vector<HistoryTransaction>> HistoryLog::transactionsAfter(HistoryToken token)
{
    std::lock_guard lock(m_database.mutex());
    std::vector<HistoryTransaction> transactions;
    std::map<qint64, std::size_t> indexOf;
    {
        auto statement = m_database.prepare("SELECT id, timestamp, context FROM _history_transaction WHERE id > ? ORDER BY id");
        if (!statement)
            return statement.error();
        (*statement)->bind(1, SqlValue::fromInteger(token.value));
        while (true) {
            auto row = (*statement)->step();
            if (!row)
                return row.error();
            if (!*row)
                break;
            HistoryTransaction transaction;
            transaction.token = HistoryToken { (*statement)->integer(0) };
            transaction.timestamp = Timestamp(std::chrono::microseconds((*statement)->integer(1)));
            transaction.contextName = (*statement)->text(2).toStdString();
            indexOf[transaction.token.value] = transactions.size();
            transactions.push_back(std::move(transaction));
        }
    }
    auto statement = m_database.prepare(
        // Ordered the way the transaction index holds the rows (by transaction,
        // then by rowid), so only the changes after the token are read: by
        // rowid alone SQLite scans the whole history on every catch-up.
        "SELECT transaction_id, entity, pk, kind, keys FROM _history_change WHERE transaction_id > ? "
        "ORDER BY transaction_id, rowid");
    if (!statement)
        return statement.error();
    (*statement)->bind(1, SqlValue::fromInteger(token.value));
    while (true) {
        auto row = (*statement)->step();
        if (!row)
            return row.error();
        if (!*row)
            break;
        auto transaction = indexOf.find((*statement)->integer(0));
        const EntityDescription* entity = m_model.entityWithCode(static_cast<int>((*statement)->integer(1)));
        const qint64 kind = (*statement)->integer(3);
        if (transaction == indexOf.end() || !entity || kind < 1 || kind > 3)
            continue;
        HistoryChange change;
        change.object = ObjectID::permanent(*entity, (*statement)->integer(2), m_storeTag);
        change.kind = static_cast<HistoryChangeKind>(kind);
        for (const QString& key : (*statement)->text(4).split(QLatin1Char(','), Qt::SkipEmptyParts))
            change.changedKeys.push_back(key.toStdString());
        transactions[transaction->second].changes.push_back(std::move(change));
    }
    return transactions;
}

Result<HistoryToken> HistoryLog::lastToken()
{
    std::lock_guard lock(m_database.mutex());
    auto statement = m_database.prepare("SELECT coalesce(max(id), 0) FROM _history_transaction");
    if (!statement)
        return statement.error();
    auto row = (*statement)->step();
    if (!row)
        return row.error();
    return HistoryToken { (*statement)->integer(0) };
}

Status HistoryLog::deleteUpTo(HistoryToken token)
{
    std::lock_guard lock(m_database.mutex());
    SqliteTransaction transaction(m_database);
    if (auto status = transaction.begin(); !status)
        return status;
    for (const char* sql : { "DELETE FROM _history_change WHERE transaction_id <= ?", "DELETE FROM _history_transaction WHERE id <= ?" }) {
        auto statement = m_database.prepare(sql);
        if (!statement)
            return statement.error();
        (*statement)->bind(1, SqlValue::fromInteger(token.value));
        if (auto status = (*statement)->run(); !status)
            return status;
    }
    return transaction.commit();
}

} // namespace Platform::detail
