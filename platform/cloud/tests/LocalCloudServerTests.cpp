#include <Platform/LocalCloudServer.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace Platform {
namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LocalCloudServerTest, MakesAPrivateFolderAndFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("deep/LocalCloud/server.sqlite");
    auto server = LocalCloudServer::openFile(path, folder.filePath("assets"));
    ASSERT_TRUE(server) << server.error().message;
    EXPECT_EQ(modeOf(folder.filePath("deep/LocalCloud")), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ((*server)->canonicalPath(), QFileInfo(path).canonicalFilePath());
    // A file in a folder that exists leaves the folder's permissions alone.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_TRUE(LocalCloudServer::openFile(folder.filePath("beside.sqlite"), folder.filePath("assets")));
    EXPECT_EQ(modeOf(folder.path()), 0755u);
    EXPECT_EQ(modeOf(folder.filePath("beside.sqlite")), 0600u);
    auto again = LocalCloudServer::openFile(path, folder.filePath("assets"));
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->serverID(), (*server)->serverID());
}

// A file of another program, or of a later version, is refused untouched.
TEST(LocalCloudServerTest, RefusesFilesItDidNotMakeAndNeverWritesThem)
{
    struct Case {
        const char* name;
        const char* sql;
    };
    const Case cases[] = {
        { "other_program", "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x');" },
        { "other_application_id", "PRAGMA application_id = 7; CREATE TABLE t (x);" },
        { "newer_version", "PRAGMA application_id = 1416394307; PRAGMA user_version = 2; CREATE TABLE t (x);" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("server.sqlite");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, item.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const QByteArray before = fileBytes(path);
        auto server = LocalCloudServer::openFile(path, folder.filePath("assets"));
        EXPECT_FALSE(server);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_FALSE(QFile::exists(path + "-wal"));
    }
}

TEST(LocalCloudServerTest, MemoryServersShareByName)
{
    QTemporaryDir folder;
    auto first = LocalCloudServer::openMemory("shared-by-name", folder.filePath("assets"));
    auto second = LocalCloudServer::openMemory("shared-by-name", folder.filePath("assets"));
    auto other = LocalCloudServer::openMemory("another-name", folder.filePath("assets"));
    ASSERT_TRUE(first && second && other);
    ASSERT_FALSE((*first)->database("a", "d1")->modifyZones({ "Main" }, {}, {}).error);
    CloudFetchSink sink;
    EXPECT_FALSE((*second)->database("a", "d2")->fetchZoneChanges({ { "Main", std::nullopt } }, sink, {}));
    EXPECT_TRUE((*other)->database("a", "d3")->fetchZoneChanges({ { "Main", std::nullopt } }, sink, {}));
}

} // namespace
} // namespace Platform

namespace Platform {
namespace {

// Another process holding the write lock past the wait makes a transient
// ZoneBusy that says when to retry; readers are not held up (WAL).
TEST(LocalCloudServerTest, WriterKeptWaitingAnswersZoneBusyWithRetryAfter)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("server.sqlite");
    auto server = LocalCloudServer::openFile(path, folder.filePath("assets"));
    ASSERT_TRUE(server);
    auto database = (*server)->database("a", "d");
    ASSERT_FALSE(database->modifyZones({ "Main" }, {}, {}).error);
    LocalCloudLimits limits = (*server)->limits();
    limits.busyTimeoutMilliseconds = 50;
    (*server)->setLimits(limits);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto result = database->modifyRecords({ CloudRecord("Item", { "a", "Main" }) }, {}, {}, {});
    CloudFetchSink sink;
    auto fetched = database->fetchZoneChanges({ { "Main", std::nullopt } }, sink, {});
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, CloudErrorCode::ZoneBusy);
    ASSERT_TRUE(result.error->retryAfter);
    EXPECT_GT(result.error->retryAfter->count(), 0);
    EXPECT_TRUE(result.error->underlying);
    EXPECT_FALSE(fetched) << "a reader does not wait for the writer";
    EXPECT_FALSE(database->modifyRecords({ CloudRecord("Item", { "a", "Main" }) }, {}, {}, {}).error);
}

} // namespace
} // namespace Platform
