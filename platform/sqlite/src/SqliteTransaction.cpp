/*
 * Runs a transaction as SQL statements on its connection; m_open tells the destructor whether to
 * roll back.
 */
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteTransaction.h>

namespace Platform {

SqliteTransaction::~SqliteTransaction()
{
    if (m_open)
        (void)m_connection.execute("ROLLBACK");
}

Status SqliteTransaction::begin()
{
    // IMMEDIATE takes the write lock here, not at the first write.
    auto status = m_connection.execute("BEGIN IMMEDIATE");
    m_open = status.hasValue();
    return status;
}

Status SqliteTransaction::beginRead()
{
    auto status = m_connection.execute("BEGIN");
    m_open = status.hasValue();
    return status;
}

Status SqliteTransaction::commit()
{
    auto status = m_connection.execute("COMMIT");
    // After a failed COMMIT m_open stays set, so the destructor still rolls back.
    if (status)
        m_open = false;
    return status;
}

} // namespace Platform
