/*
 * Checks how rows are read from a prepared statement, either by walking them with forEachRow or by
 * fetching one through firstRow or singleValue. The fixture gives each test its own in-memory
 * database with three rows, and prepare turns SQL into a statement the test can bind and run, more
 * than once if needed. Results of the single-row calls have two layers, an error or a value that
 * may itself be empty, and the tests look at both.
 */
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

class SqliteRowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto opened = SqliteConnection::openInMemory({});
        ASSERT_TRUE(opened);
        connection = std::move(*opened);
        ASSERT_TRUE(connection->execute("CREATE TABLE t (n INTEGER, label TEXT);"
                                        "INSERT INTO t VALUES (1, 'one'), (2, NULL), (3, 'three');"));
    }

    std::unique_ptr<SqliteStatement> prepare(std::string_view sql)
    {
        auto statement = connection->prepare(sql);
        // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function
        // that returns a value; a failed prepare is recorded and gives null.
        EXPECT_TRUE(statement) << statement.error().message;
        return statement ? std::move(*statement) : nullptr;
    }

    std::unique_ptr<SqliteConnection> connection;
};

TEST_F(SqliteRowsTest, ForEachRowVisitsEveryRowInOrderAndCanRunAgain)
{
    auto statement = prepare("SELECT n FROM t WHERE n >= ?1 ORDER BY n");
    for (int round = 0; round < 2; ++round) {
        std::vector<qint64> seen;
        // Bound anew in each round, so the second walk must find 2 and 3 again from the same
        // statement.
        statement->bindInteger(1, 2);
        ASSERT_TRUE(forEachRow(*statement, [&](const SqliteRow& row) { seen.push_back(row.integer(0)); }));
        EXPECT_EQ(seen, (std::vector<qint64> { 2, 3 }));
    }
}

TEST_F(SqliteRowsTest, ARowFunctionsErrorStopsTheWalk)
{
    auto statement = prepare("SELECT n FROM t ORDER BY n");
    int visited = 0;
    auto status = forEachRow(*statement, [&](const SqliteRow& row) -> Status {
        ++visited;
        if (row.integer(0) == 2)
            return sqliteError(7, "stop");
        return {};
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "stop");
    // The count goes up before the check, so rows 1 and 2 are counted and row 3 is not reached.
    EXPECT_EQ(visited, 2);
}

TEST_F(SqliteRowsTest, AStepFailingMidWalkIsAnError)
{
    // abs() of the smallest integer overflows on the row that holds it, the
    // last one in the table's own order.
    ASSERT_TRUE(connection->execute("INSERT INTO t VALUES (-9223372036854775808, 'min')"));
    auto statement = prepare("SELECT abs(n) FROM t");
    int visited = 0;
    auto status = forEachRow(*statement, [&](const SqliteRow&) { ++visited; });
    ASSERT_FALSE(status);
    // The three rows from SetUp reach the function before the fourth step fails, so what it did
    // for them stands although the walk returns an error.
    EXPECT_EQ(visited, 3);
    EXPECT_NE(status.error().message.find("integer overflow"), std::string::npos) << status.error().message;
}

TEST_F(SqliteRowsTest, SingleValueTellsNoRowAndNullFromAValue)
{
    auto statement = prepare("SELECT label FROM t WHERE n = ?1");
    // Key 2 has a row with a NULL label and key 9 has no row; both succeed with an empty optional.
    const std::pair<int, std::optional<QString>> cases[] = {
        { 1, QStringLiteral("one") }, { 2, std::nullopt }, { 9, std::nullopt } };
    for (const auto& [key, expected] : cases) {
        statement->bindInteger(1, key);
        auto value = singleValue<QString>(*statement);
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(*value, expected) << key;
    }
    auto found = prepare("SELECT n FROM t WHERE n = 9");
    auto row = firstRow(*found, [](const SqliteRow& r) { return r.integer(0); });
    ASSERT_TRUE(row);
    // No row is not an error: the outer result succeeds and the optional inside it is empty.
    EXPECT_FALSE(row->has_value());
}

} // namespace
