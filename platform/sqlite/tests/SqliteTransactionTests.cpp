/*
 * Checks that writes made in a transaction are kept together or dropped together. The helper
 * writeAll begins a transaction, inserts the names one by one and commits, returning at the first
 * error; names then reads the table back in sorted order, so a test can compare what remains. Both
 * work on the fixture's one connection, which is also how the second test sees that a failed
 * transaction has ended.
 */
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>
#include <Platform/SqliteTransaction.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

class SqliteTransactionTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto opened = SqliteConnection::openInMemory({});
        ASSERT_TRUE(opened);
        connection = std::move(*opened);
        // UNIQUE is what lets a test fail in mid-transaction: inserting a name that is already
        // there makes that step fail.
        ASSERT_TRUE(connection->execute("CREATE TABLE t (name TEXT UNIQUE)"));
    }

    // Writes every name in one transaction, as a caller does: the first
    // failure returns early and leaves the rollback to the transaction.
    Status writeAll(std::initializer_list<const char*> names)
    {
        SqliteTransaction transaction(*connection);
        TOLVAN_TRY(transaction.begin());
        for (const char* name : names) {
            auto statement = connection->cached("INSERT INTO t (name) VALUES (?1)");
            TOLVAN_TRY(statement);
            (*statement)->bindText(1, QString::fromLatin1(name));
            TOLVAN_TRY(stepUntilDone(**statement));
        }
        // The commit's own status is returned, so a commit that fails counts as a failed write.
        return transaction.commit();
    }

    std::vector<QString> names()
    {
        std::vector<QString> found;
        auto statement = connection->prepare("SELECT name FROM t ORDER BY name");
        EXPECT_TRUE(statement);
        EXPECT_TRUE(forEachRow(**statement, [&](const SqliteRow& row) { found.push_back(row.text(0)); }));
        return found;
    }

    std::unique_ptr<SqliteConnection> connection;
};

TEST_F(SqliteTransactionTest, ACommittedTransactionKeepsEveryWrite)
{
    ASSERT_TRUE(writeAll({ "a", "b" }));
    EXPECT_EQ(names(), (std::vector<QString> { QStringLiteral("a"), QStringLiteral("b") }));
}

TEST_F(SqliteTransactionTest, AFailureInsideRollsBackTheWritesBeforeIt)
{
    ASSERT_TRUE(writeAll({ "kept" }));
    // "lost" goes in first, then "kept" collides with the row committed above. The rollback must
    // take "lost" out again and leave the earlier "kept" alone.
    auto status = writeAll({ "lost", "kept" });
    ASSERT_FALSE(status);
    EXPECT_EQ(names(), std::vector<QString> { QStringLiteral("kept") });
    // The connection is out of the transaction: the next one begins.
    EXPECT_TRUE(writeAll({ "later" }));
}

} // namespace
