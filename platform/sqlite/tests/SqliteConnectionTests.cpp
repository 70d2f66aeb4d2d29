#include <cerrno>
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>
#include <Platform/SqliteTransaction.h>

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace Platform;
using namespace std::chrono_literals;

namespace {

// The owner's own filing of a failure, here the Posix domain's EPROTO.
constexpr int kMappedCode = EPROTO;

class SqliteConnectionTest : public testing::Test {
protected:
    std::string file() const { return (std::filesystem::path(m_folder.path().toStdString()) / "test.db").string(); }

    std::unique_ptr<SqliteConnection> open(SqliteOptions options = {})
    {
        auto opened = SqliteConnection::open(file(), options);
        EXPECT_TRUE(opened) << opened.error().message;
        return opened ? std::move(*opened) : nullptr;
    }

    std::unique_ptr<SqliteConnection> openWithTable()
    {
        auto connection = open();
        EXPECT_TRUE(connection->execute("CREATE TABLE IF NOT EXISTS t (name TEXT UNIQUE)"));
        return connection;
    }

    static Status insert(SqliteConnection& connection, const QString& name)
    {
        auto statement = connection.cached("INSERT INTO t (name) VALUES (?1)");
        TOLVAN_TRY(statement);
        (*statement)->bindText(1, name);
        return stepUntilDone(**statement);
    }

    static qint64 count(SqliteConnection& connection)
    {
        auto statement = connection.cached("SELECT count(*) FROM t");
        return statement ? singleValue<qint64>(**statement).valueOr(std::nullopt).value_or(-1) : -1;
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(SqliteConnectionTest, AFileConnectionWritesAhead)
{
    auto connection = open();
    auto mode = connection->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(singleValue<QString>(**mode).value(), std::optional<QString>(QStringLiteral("wal")));
}

TEST_F(SqliteConnectionTest, OpeningWithoutCreateRefusesAMissingFile)
{
    SqliteOptions options;
    options.access = SqliteOptions::Access::ReadWrite;
    auto opened = SqliteConnection::open(file(), options);
    ASSERT_FALSE(opened);
    EXPECT_EQ(sqlitePrimaryCode(opened.error().code()), SQLITE_CANTOPEN);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SqliteConnectionTest, AFailedStepCarriesSqlitesMessageAndExtendedCode)
{
    auto connection = openWithTable();
    ASSERT_TRUE(insert(*connection, QStringLiteral("one")));
    auto failed = insert(*connection, QStringLiteral("one"));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(hasCode(failed.error(), SqliteErrorCode { SQLITE_CONSTRAINT_UNIQUE }));
    EXPECT_THAT(failed.error().message, testing::HasSubstr("UNIQUE constraint failed: t.name"));
    EXPECT_THAT(failed.error().message, testing::HasSubstr(std::to_string(SQLITE_CONSTRAINT_UNIQUE)));
}

TEST_F(SqliteConnectionTest, TheOwnersCodeMapFilesEveryFailure)
{
    SqliteOptions options;
    options.errorCode = [](int extended, std::string message) {
        return extended == SQLITE_ERROR ? posixError(kMappedCode, std::move(message)) : sqliteError(extended, std::move(message));
    };
    auto connection = open(options);
    auto prepared = connection->prepare("SELECT * FROM missing");
    ASSERT_FALSE(prepared);
    EXPECT_TRUE(hasCode(prepared.error(), PosixErrorCode { kMappedCode }));
    EXPECT_THAT(prepared.error().message, testing::HasSubstr("no such table: missing"));
    auto executed = connection->execute("DROP TABLE missing");
    ASSERT_FALSE(executed);
    EXPECT_TRUE(hasCode(executed.error(), PosixErrorCode { kMappedCode }));
}

TEST_F(SqliteConnectionTest, TheCacheLendsOneStatementPerTextAndAFreshOneWhileItIsLent)
{
    auto connection = openWithTable();
    SqliteStatement* first = nullptr;
    {
        auto statement = connection->cached("SELECT name FROM t WHERE name = ?1");
        ASSERT_TRUE(statement);
        first = &**statement;
        (*statement)->bindText(1, QStringLiteral("bound"));
        auto nested = connection->cached("SELECT name FROM t WHERE name = ?1");
        ASSERT_TRUE(nested);
        EXPECT_NE(&**nested, first);
    }
    auto again = connection->cached("SELECT name FROM t WHERE name = ?1");
    ASSERT_TRUE(again);
    EXPECT_EQ(&**again, first);
    EXPECT_EQ(connection->cachedStatementCount(), 1u);
}

TEST_F(SqliteConnectionTest, ACachedStatementRunsAgainAfterAFailedStep)
{
    auto connection = openWithTable();
    ASSERT_TRUE(insert(*connection, QStringLiteral("one")));
    ASSERT_FALSE(insert(*connection, QStringLiteral("one")));
    // The failed statement was reset: it neither blocks a writer of another
    // connection nor refuses its next use.
    auto other = open();
    ASSERT_TRUE(other->execute("INSERT INTO t (name) VALUES ('other')"));
    ASSERT_TRUE(insert(*connection, QStringLiteral("two")));
    EXPECT_EQ(count(*connection), 3);
}

TEST_F(SqliteConnectionTest, AWriterGivesUpAfterItsBusyTimeout)
{
    auto holder = openWithTable();
    SqliteTransaction held(*holder);
    ASSERT_TRUE(held.begin());
    // Zero waits not at all (a migration's checks); set later, it holds too.
    for (const std::chrono::milliseconds limit : { 0ms, 100ms }) {
        SCOPED_TRACE(limit.count());
        SqliteOptions impatient;
        impatient.busyTimeout = 5s;
        auto waiter = open(impatient);
        waiter->setBusyTimeout(limit);

        const auto start = std::chrono::steady_clock::now();
        SqliteTransaction refused(*waiter);
        auto status = refused.begin();
        ASSERT_FALSE(status);
        EXPECT_EQ(sqlitePrimaryCode(status.error().code()), SQLITE_BUSY);
        EXPECT_GE(std::chrono::steady_clock::now() - start, limit * 9 / 10);
    }
}

TEST_F(SqliteConnectionTest, AWriterWaitsOutAShortLock)
{
    auto holder = openWithTable();
    // Patient beyond any stall of the releasing thread; the short hold is
    // what it waits out.
    SqliteOptions patient;
    patient.busyTimeout = 60s;
    auto waiter = open(patient);
    auto held = std::make_unique<SqliteTransaction>(*holder);
    ASSERT_TRUE(held->begin());
    ASSERT_TRUE(insert(*holder, QStringLiteral("held")));
    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(held->commit());
    });
    auto inserted = insert(*waiter, QStringLiteral("waited"));
    release.join();
    ASSERT_TRUE(inserted) << inserted.error().message;
    EXPECT_EQ(count(*waiter), 2);
}

TEST_F(SqliteConnectionTest, AnAddedFunctionAnswersInSql)
{
    auto connection = open();
    ASSERT_TRUE(connection->addFunction("twice_length", 1, [](const SqliteArguments& arguments) {
        if (arguments.isNull(0))
            return SqliteValue::null();
        return SqliteValue::fromInteger(2 * arguments.text(0).size());
    }));
    auto statement = connection->prepare("SELECT twice_length('Grüße'), twice_length(NULL)");
    ASSERT_TRUE(statement);
    auto read = firstRow(**statement, [](const SqliteRow& row) { return std::pair(row.integer(0), row.isNull(1)); });
    ASSERT_TRUE(read);
    EXPECT_EQ(**read, std::pair(qint64 { 10 }, true));
}

TEST_F(SqliteConnectionTest, AnIncrementallyVacuumedFileGivesFreedPagesBack)
{
    SqliteOptions options;
    options.vacuum = SqliteOptions::Vacuum::Incremental;
    auto connection = open(options);
    ASSERT_TRUE(connection->execute("CREATE TABLE t (data BLOB);"
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                                    "INSERT INTO t SELECT zeroblob(4000) FROM n;"));
    const auto pragma = [&](const char* sql) {
        auto statement = connection->prepare(sql);
        return statement ? singleValue<qint64>(**statement).valueOr(std::nullopt).value_or(-1) : -1;
    };
    const qint64 full = pragma("PRAGMA page_count");
    ASSERT_TRUE(connection->execute("DELETE FROM t"));
    EXPECT_GT(pragma("PRAGMA freelist_count"), 150);
    ASSERT_TRUE(connection->execute("PRAGMA incremental_vacuum"));
    EXPECT_EQ(pragma("PRAGMA freelist_count"), 0);
    EXPECT_LT(pragma("PRAGMA page_count"), full / 10);
}

TEST_F(SqliteConnectionTest, ADefensiveConnectionAttachesNothing)
{
    SqliteOptions options;
    options.hardening = SqliteOptions::Hardening::Defensive;
    auto connection = open(options);
    EXPECT_FALSE(connection->execute("ATTACH DATABASE ':memory:' AS other"));
}

// Connections naming one shared in-memory database see each other's
// commits; another name is another database; the last one to close ends it.
TEST_F(SqliteConnectionTest, ASharedInMemoryDatabaseIsOnePerNameWhileOneIsOpen)
{
    auto first = SqliteConnection::openSharedInMemory(QStringLiteral("shared one"), {});
    auto second = SqliteConnection::openSharedInMemory(QStringLiteral("shared one"), {});
    auto other = SqliteConnection::openSharedInMemory(QStringLiteral("shared two"), {});
    ASSERT_TRUE(first && second && other);
    ASSERT_TRUE((*first)->execute("CREATE TABLE t (name TEXT UNIQUE)"));
    ASSERT_TRUE(insert(**first, QStringLiteral("a")));
    EXPECT_EQ(count(**second), 1);
    EXPECT_FALSE((*other)->execute("SELECT count(*) FROM t")) << "no such table in another database";

    first->reset();
    second->reset();
    auto again = SqliteConnection::openSharedInMemory(QStringLiteral("shared one"), {});
    ASSERT_TRUE(again);
    EXPECT_FALSE((*again)->execute("SELECT count(*) FROM t")) << "gone with its last connection";
}

// A cancel from another thread stops a long statement with SQLITE_INTERRUPT,
// and the connection goes on.
TEST_F(SqliteConnectionTest, AnInterruptStopsTheRunningStatementFromAnotherThread)
{
    auto connection = openWithTable();
    auto endless = connection->prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                       "SELECT count(*) FROM n");
    ASSERT_TRUE(endless);
    // An interrupt while no statement runs is forgotten when the next one
    // starts, and this one may not have started yet: asked again until the
    // statement has ended.
    std::atomic<bool> ended { false };
    std::thread canceller([&] {
        while (!ended) {
            connection->interrupt();
            std::this_thread::sleep_for(5ms);
        }
    });
    auto stepped = (*endless)->step();
    ended = true;
    canceller.join();
    ASSERT_FALSE(stepped);
    EXPECT_EQ(stepped.error().code(), SQLITE_INTERRUPT);
    EXPECT_TRUE(insert(*connection, QStringLiteral("after")));
}

// A read transaction keeps one snapshot while another connection commits.
TEST_F(SqliteConnectionTest, AReadTransactionSeesOneSnapshot)
{
    auto reader = openWithTable();
    auto writer = open();
    ASSERT_TRUE(insert(*writer, QStringLiteral("a")));
    SqliteTransaction read(*reader);
    ASSERT_TRUE(read.beginRead());
    EXPECT_EQ(count(*reader), 1);
    ASSERT_TRUE(insert(*writer, QStringLiteral("b"))) << "a reader does not hold writers up";
    EXPECT_EQ(count(*reader), 1);
    ASSERT_TRUE(read.commit());
    EXPECT_EQ(count(*reader), 2);
}

} // namespace

namespace {

// Commits `rows` rows of `bytes` each, one transaction per row.
void writeBlobs(SqliteConnection& connection, int rows, int bytes)
{
    ASSERT_TRUE(connection.execute("CREATE TABLE IF NOT EXISTS blobs (data BLOB)"));
    for (int row = 0; row < rows; ++row)
        ASSERT_TRUE(connection.execute("INSERT INTO blobs (data) VALUES (randomblob(" + std::to_string(bytes) + "))"));
}

std::uintmax_t sizeOf(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

} // namespace

// Copied back on the connection's own thread, the log is still copied: it
// starts over instead of growing with every commit, also under commits that
// follow one another without pause.
TEST_F(SqliteConnectionTest, ABackgroundCheckpointKeepsTheLogShort)
{
    SqliteOptions options;
    options.checkpoint = SqliteOptions::Checkpoint::Background;
    auto connection = open(options);
    ASSERT_TRUE(connection);
    constexpr int kRows = 4000;
    constexpr int kBytes = 16 * 1024;
    writeBlobs(*connection, kRows, kBytes);

    EXPECT_LT(sizeOf(file() + "-wal"), std::uintmax_t { kRows } * kBytes / 2);
    // The last copies may still run.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (sizeOf(file()) <= std::uintmax_t { kRows } * kBytes / 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_GT(sizeOf(file()), std::uintmax_t { kRows } * kBytes / 2) << "the log was not copied into the file";
    auto rows = connection->cached("SELECT count(*) FROM blobs");
    ASSERT_TRUE(rows);
    EXPECT_EQ(singleValue<qint64>(**rows).valueOr(std::nullopt), kRows);
}

// Started beside its owner, a log holds one frame (the header page as it
// was) before any commit of the owner, and what the file holds is the same.
TEST_F(SqliteConnectionTest, AnEmptyLogIsStartedInTheBackground)
{
    {
        auto connection = openWithTable();
        ASSERT_TRUE(insert(*connection, QStringLiteral("kept")));
        ASSERT_TRUE(connection->execute("PRAGMA user_version = 7"));
    }
    ASSERT_EQ(sizeOf(file() + "-wal"), 0u) << "the last close folds the log in";

    SqliteOptions options;
    options.checkpoint = SqliteOptions::Checkpoint::Background;
    auto connection = open(options);
    ASSERT_TRUE(connection);
    connection->startLogInBackground();
    constexpr std::uintmax_t kOneFrame = 32 + 24 + 4096;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (sizeOf(file() + "-wal") < kOneFrame && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(sizeOf(file() + "-wal"), kOneFrame);
    auto version = connection->prepare("PRAGMA user_version");
    ASSERT_TRUE(version);
    EXPECT_EQ(singleValue<qint64>(**version).valueOr(std::nullopt), 7);
    EXPECT_EQ(count(*connection), 1);
    ASSERT_TRUE(insert(*connection, QStringLiteral("added")));
    EXPECT_EQ(count(*connection), 2);
}

// A copy asked for by the last commit, waiting or running, neither holds up
// nor outlives the close: the log is gone with the file's last connection
// and every row is in the file.
TEST_F(SqliteConnectionTest, ClosingRightAfterACopyWasAskedForLeavesNothingOpen)
{
    SqliteOptions options;
    options.checkpoint = SqliteOptions::Checkpoint::Background;
    for (int round = 0; round < 5; ++round) {
        auto connection = open(options);
        ASSERT_TRUE(connection);
        // One commit of more pages than start a copy.
        ASSERT_TRUE(connection->execute("CREATE TABLE IF NOT EXISTS blobs (data BLOB)"));
        ASSERT_TRUE(connection->execute("INSERT INTO blobs (data) VALUES (randomblob(6000000))"));
        connection.reset();
        EXPECT_FALSE(std::filesystem::exists(file() + "-wal")) << "round " << round;
    }
    auto reopened = open();
    ASSERT_TRUE(reopened);
    auto rows = reopened->cached("SELECT count(*) FROM blobs");
    ASSERT_TRUE(rows);
    EXPECT_EQ(singleValue<qint64>(**rows).valueOr(std::nullopt), 5);
}

// Copies that a reader held back let the log grow far past the limit; once
// the reader is gone, the next copy starts the log over and cuts it back:
// 10,000 commits leave no more than the limit on disk.
TEST_F(SqliteConnectionTest, ALogThatAReaderKeptLongIsCutBackOnceCopied)
{
    SqliteOptions options;
    options.checkpoint = SqliteOptions::Checkpoint::Background;
    auto connection = open(options);
    auto reader = open();
    ASSERT_TRUE(connection && reader);
    ASSERT_TRUE(connection->execute("CREATE TABLE IF NOT EXISTS blobs (data BLOB)"));
    {
        SqliteTransaction read(*reader);
        ASSERT_TRUE(read.beginRead());
        auto rows = reader->cached("SELECT count(*) FROM blobs");
        ASSERT_TRUE(rows);
        ASSERT_EQ(singleValue<qint64>(**rows).valueOr(std::nullopt), 0);
        writeBlobs(*connection, 5000, 1000);
        ASSERT_GT(sizeOf(file() + "-wal"), std::uintmax_t { SqliteConnection::kLogSizeLimit }) << "the reader held the log";
        ASSERT_TRUE(read.commit());
    }
    writeBlobs(*connection, 5000, 1000);
    // The last copy may still run.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (sizeOf(file() + "-wal") > std::uintmax_t { SqliteConnection::kLogSizeLimit }
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_LE(sizeOf(file() + "-wal"), std::uintmax_t { SqliteConnection::kLogSizeLimit });
}

// At a clean exit every file's log is copied into the file and cut to
// nothing, the background copy included, and nothing writes to a log again:
// the connections still read.
TEST_F(SqliteConnectionTest, FinishingWritingAtExitEmptiesEveryLogAndRefusesLaterWrites)
{
    SqliteOptions background;
    background.checkpoint = SqliteOptions::Checkpoint::Background;
    auto store = open(background);
    auto storeReader = openWithTable();
    const std::string second = file() + "-second";
    auto other = SqliteConnection::open(second, {});
    ASSERT_TRUE(store && storeReader && other);
    writeBlobs(*store, 300, 20000);
    writeBlobs(**other, 50, 1000);
    ASSERT_TRUE(insert(*storeReader, QStringLiteral("before")));
    ASSERT_TRUE(insert(*storeReader, QStringLiteral("second")));
    ASSERT_GT(sizeOf(file() + "-wal"), 0u);
    ASSERT_GT(sizeOf(second + "-wal"), 0u);
    // A reader that took the first row it wanted and left its statement.
    auto leftOpen = storeReader->prepare("SELECT name FROM t");
    ASSERT_TRUE(leftOpen);
    ASSERT_TRUE((*leftOpen)->step().valueOr(false));

    ASSERT_TRUE(SqliteConnection::finishWritingAtExit());

    EXPECT_EQ(sizeOf(file() + "-wal"), 0u);
    EXPECT_EQ(sizeOf(second + "-wal"), 0u);
    const auto refused = insert(*storeReader, QStringLiteral("after"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(sqlitePrimaryCode(refused.error().code()), SQLITE_READONLY);
    EXPECT_FALSE((*other)->execute("INSERT INTO blobs (data) VALUES (x'00')"));
    EXPECT_EQ(sizeOf(file() + "-wal"), 0u);
    EXPECT_EQ(sizeOf(second + "-wal"), 0u);
    EXPECT_EQ(count(*store), 2);
    auto blobs = (*other)->cached("SELECT count(*) FROM blobs");
    ASSERT_TRUE(blobs);
    EXPECT_EQ(singleValue<qint64>(**blobs).valueOr(std::nullopt), 50);
}
