/*
 * Checks that a value bound to a statement parameter reaches SQLite with the right type and
 * content, and that bindings do not outlive a run. A table of cases drives the first part: each
 * entry binds parameter 1 in its own way, the test inserts it, then selects it back together with
 * SQLite's own name for its type. Each case runs as a separate test on a fresh in-memory database,
 * so the select finds just the one row. The last test stands apart and runs one statement twice,
 * binding it only before the first run.
 */
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Platform;

namespace {

struct BindingCase {
    // Ends up in the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(SqliteStatement&)> bind;
    SqliteValue expected;
    // The lower-case word SQLite's typeof() gives for the stored value.
    const char* storedType;
};

// Several cases guard the line between absent and empty: QString() is a null string in Qt, yet it
// must be stored as text of length zero, and QByteArray() as an empty blob. Only bindNull and
// std::nullopt are expected to store NULL.
const BindingCase kBindingCases[] = {
    { "null", [](SqliteStatement& s) { s.bindNull(1); }, SqliteValue::null(), "null" },
    { "absent_text_is_null", [](SqliteStatement& s) { s.bindOptionalText(1, std::nullopt); }, SqliteValue::null(), "null" },
    { "empty_text_is_text", [](SqliteStatement& s) { s.bindText(1, QString()); }, SqliteValue::fromUtf8(""), "text" },
    { "empty_optional_text_is_text", [](SqliteStatement& s) { s.bindOptionalText(1, QString()); }, SqliteValue::fromUtf8(""), "text" },
    { "empty_text_value_is_text", [](SqliteStatement& s) { s.bind(1, SqliteValue::fromText(QString())); },
        SqliteValue::fromUtf8(""), "text" },
    { "text_beyond_latin",
        [](SqliteStatement& s) { s.bindText(1, QStringLiteral("Grüße, 世界 🙂")); },
        SqliteValue::fromText(QStringLiteral("Grüße, 世界 🙂")), "text" },
    { "smallest_integer", [](SqliteStatement& s) { s.bindInteger(1, std::numeric_limits<qint64>::min()); },
        SqliteValue::fromInteger(std::numeric_limits<qint64>::min()), "integer" },
    { "largest_integer_value", [](SqliteStatement& s) { s.bind(1, SqliteValue::fromInteger(std::numeric_limits<qint64>::max())); },
        SqliteValue::fromInteger(std::numeric_limits<qint64>::max()), "integer" },
    { "real", [](SqliteStatement& s) { s.bindReal(1, -0.125); }, SqliteValue::fromReal(-0.125), "real" },
    { "blob_with_nul_bytes", [](SqliteStatement& s) { s.bindBlob(1, QByteArray("a\0b\0\0c", 6)); },
        SqliteValue::fromBlob(QByteArray("a\0b\0\0c", 6)), "blob" },
    { "blob_value_of_nuls_only", [](SqliteStatement& s) { s.bind(1, SqliteValue::fromBlob(QByteArray(3, '\0'))); },
        SqliteValue::fromBlob(QByteArray(3, '\0')), "blob" },
    { "empty_blob_is_a_blob", [](SqliteStatement& s) { s.bindBlob(1, QByteArray()); }, SqliteValue::fromBlob({}), "blob" },
    // The chained forms pick the binding by the value's type.
    { "chained_integer", [](SqliteStatement& s) { s.bind(1, qint64 { -7 }); }, SqliteValue::fromInteger(-7), "integer" },
    { "chained_text", [](SqliteStatement& s) { s.bind(1, QStringLiteral("Grüße")); },
        SqliteValue::fromText(QStringLiteral("Grüße")), "text" },
    { "chained_empty_bytes_are_a_blob", [](SqliteStatement& s) { s.bind(1, QByteArray()); }, SqliteValue::fromBlob({}),
        "blob" },
};

class SqliteBindingTest : public testing::TestWithParam<BindingCase> {
protected:
    void SetUp() override
    {
        auto opened = SqliteConnection::openInMemory({});
        ASSERT_TRUE(opened) << opened.error().message;
        connection = std::move(*opened);
        // The column has no declared type, so SQLite keeps the type each value was bound with. In
        // a TEXT column, for example, the integer cases would be stored as text and typeof(v)
        // would no longer match.
        ASSERT_TRUE(connection->execute("CREATE TABLE t (v)"));
    }

    std::unique_ptr<SqliteConnection> connection;
};

// Through a table, so the value is stored and read back, not just echoed.
TEST_P(SqliteBindingTest, StoresAndReadsBackTheBoundValue)
{
    auto insert = connection->prepare("INSERT INTO t (v) VALUES (?1)");
    ASSERT_TRUE(insert) << insert.error().message;
    GetParam().bind(**insert);
    // The insert takes effect when it is stepped, so this must come before the select.
    ASSERT_TRUE(stepUntilDone(**insert));

    auto select = connection->prepare("SELECT v, typeof(v) FROM t");
    ASSERT_TRUE(select);
    // The second column is SQLite's own view of the type, a check that does not depend on how
    // row.value() works it out.
    auto read = firstRow(**select, [](const SqliteRow& row) { return std::pair(row.value(0), row.text(1)); });
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->first.type, GetParam().expected.type);
    EXPECT_EQ((*read)->first, GetParam().expected);
    // Type and byte count are compared on their own as well as within the whole value, so a
    // failure shows which part differs. The blob "a\0b\0\0c" must come back as six bytes, not cut
    // at its first NUL.
    EXPECT_EQ((*read)->first.bytes.size(), GetParam().expected.bytes.size());
    EXPECT_EQ((*read)->second, QString::fromLatin1(GetParam().storedType));
}

// Each entry is reported under its own name, such as
// Values/SqliteBindingTest.StoresAndReadsBackTheBoundValue/null.
INSTANTIATE_TEST_SUITE_P(Values, SqliteBindingTest, testing::ValuesIn(kBindingCases),
    [](const auto& row) { return std::string(row.param.name); });

// SQLite's own reset keeps the bindings, so clearing them is up to the statement class. An unbound
// parameter reads as NULL, which is why the second call expects no value where the first expects
// 7.
TEST(SqliteStatementTest, BindingsAreClearedWhenTheStatementIsReset)
{
    auto connection = SqliteConnection::openInMemory({});
    ASSERT_TRUE(connection);
    auto statement = (*connection)->prepare("SELECT ?1");
    ASSERT_TRUE(statement);
    (*statement)->bindInteger(1, 7);
    EXPECT_EQ(singleValue<qint64>(**statement).value(), std::optional<qint64>(7));
    // singleValue reset the statement: the old value must not linger.
    EXPECT_EQ(singleValue<qint64>(**statement).value(), std::nullopt);
}

} // namespace
