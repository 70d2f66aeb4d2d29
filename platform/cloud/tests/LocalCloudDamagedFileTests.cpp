/*
 * Damages a server file in several ways and checks that the local server recovers without losing
 * the damaged bytes. SetUp fills a file with 300 records and keeps a change token from it; the
 * test then applies one kind of damage, opens the file twice and fetches with the old token. That
 * order lets the damage be found either on opening or on the first request, with the same outcome
 * expected. Afterwards new records written through one server must be visible through the other.
 */
#include <Platform/LocalCloudServer.h>
#include <Platform/NotificationCenter.h>

#include "CapturingLogSink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Platform {
namespace {

// Splits the damage in two: one case overwrites bytes 0 to 4095, and another leaves those alone
// and starts at 4096.
constexpr int kPageSize = 4096;

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

void writeAt(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    // ReadWrite keeps the bytes around the written range; WriteOnly alone would empty the file
    // first.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives an empty array instead of a hash.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

std::vector<CloudRecord> records(int count, const QString& prefix)
{
    std::vector<CloudRecord> made;
    for (int index = 0; index < count; ++index) {
        CloudRecord record("TextSnippet", CloudRecordID { prefix + QString::number(index), "Main" });
        // A thousand characters each makes the 300 records spread well past the first page. The
        // letter repeats every 26 records, so record 27 is filled with b.
        record.set("text", CloudFieldValue(QString(1000, QLatin1Char('a' + index % 26))));
        made.push_back(record);
    }
    return made;
}

struct Fetched {
    std::vector<QString> names;
    std::optional<CloudError> error; // the zone's
    std::optional<ServerChangeToken> token;
};

// Fetches the zone Main in full, or from the token if there is one, and gathers what the sink
// receives. The returned error is discarded because the zone's own error arrives through
// zoneFetchCompleted.
Fetched fetch(LocalCloudServer& server, std::optional<ServerChangeToken> token)
{
    Fetched fetched;
    CloudFetchSink sink;
    sink.recordChanged = [&](const CloudRecord& record) { fetched.names.push_back(record.recordID().name); };
    sink.zoneFetchCompleted = [&](const QString&, const std::optional<ServerChangeToken>& last,
                                  const std::optional<CloudError>& error) {
        fetched.token = last;
        fetched.error = error;
    };
    (void)server.database("account", "device")->fetchZoneChanges({ { "Main", token } }, sink, {});
    return fetched;
}

// The size is the file's length before the damage, which the truncating case needs in order to
// keep the first third.
struct Damage {
    const char* name;
    std::function<void(const QString& path, qint64 size)> apply;
};

const Damage kDamages[] = {
    // Found as the file opens.
    { "random_bytes_over_the_header", [](const QString& path, qint64) { writeAt(path, 0, randomBytes(kPageSize)); } },
    { "text_in_its_place",
        [](const QString& path, qint64) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a database at all\n");
        } },
    { "truncated", [](const QString& path, qint64 size) { ASSERT_TRUE(QFile::resize(path, size / 3)); } },
    // The header and the schema read well: found by the first request.
    { "random_bytes_over_the_pages",
        [](const QString& path, qint64) { writeAt(path, kPageSize, randomBytes(800 * 1024)); } },
};

class LocalCloudDamagedFileTest : public testing::TestWithParam<Damage> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("server.sqlite");
        // A local, like the database below, so the fixture's hold on the server ends with SetUp,
        // before the test damages the file.
        auto writer = LocalCloudServer::openFile(path, folder.filePath("assets"));
        ASSERT_TRUE(writer) << writer.error().message;
        auto database = (*writer)->database("account", "device");
        ASSERT_FALSE(database->modifyZones({ "Main" }, {}, {}).error);
        ASSERT_FALSE(database->modifyRecords(records(300, "old-"), {}, {}, {}).error);
        // Belongs to the server that is about to be lost, and stands for a client that synced
        // before the damage.
        oldToken = fetch(**writer, std::nullopt).token;
        ASSERT_TRUE(oldToken);
    }

    std::vector<QString> damagedFolders() const
    {
        std::vector<QString> found;
        for (const QString& name : QDir(folder.path()).entryList({ "server.sqlite-damaged-*" }, QDir::Dirs))
            found.push_back(folder.filePath(name));
        return found;
    }

    QTemporaryDir folder;
    QString path;
    std::optional<ServerChangeToken> oldToken;
};

// The damaged file goes aside whole, the log and the notice name its new
// folder once, and a fresh server answers the request that found it; a
// server of another "process" that had the file open moves to the fresh one
// and sees what is written there.
TEST_P(LocalCloudDamagedFileTest, MovesTheFileAsideAndStartsAFreshServer)
{
    GetParam().apply(path, QFileInfo(path).size());
    // Taken after the damage but before any server opens the file, since opening may already move
    // it away.
    const QByteArray damagedHash = sha256Of(path);
    CapturingLogSink log;
    std::vector<QString> posted;
    // Observer and log capture are set up before the first open, as some kinds of damage are
    // reported during it.
    auto observation = NotificationCenter::defaultCenter().observe(kLocalCloudServerDidMoveDamagedFile, nullptr,
        [&](const Notification& notice) {
            if (const QString* moved = notice.value<QString>(kLocalCloudServerMovedFolderKey))
                posted.push_back(*moved);
        });

    auto first = LocalCloudServer::openFile(path, folder.filePath("assets"));
    ASSERT_TRUE(first) << first.error().message;
    // Opened before the first fetch. When only the pages are damaged, both servers hold the bad
    // file at this point, and this one has to change over later.
    auto other = LocalCloudServer::openFile(path, folder.filePath("assets"));
    ASSERT_TRUE(other) << other.error().message;
    const Fetched afterDamage = fetch(**first, oldToken);
    ASSERT_TRUE(afterDamage.error);
    // The fresh server has no zone yet, so the old token meets a missing zone. A client can act on
    // that code by creating the zone again, as the test does below.
    EXPECT_EQ(afterDamage.error->code, CloudErrorCode::ZoneNotFound) << afterDamage.error->message;

    const std::vector<QString> aside = damagedFolders();
    ASSERT_EQ(aside.size(), 1u);
    // Equal hashes show that the file was moved byte for byte, with no attempt to repair it.
    EXPECT_EQ(sha256Of(aside.front() + "/server.sqlite"), damagedHash);
    // Equal lists mean that one notice was posted, with the full path of the folder.
    EXPECT_EQ(posted, aside);
    const std::string line = "The sync server file was damaged; its files were moved into "
        + QFileInfo(aside.front()).fileName().toStdString() + " and a new one was started";
    EXPECT_TRUE(log.contains(line));

    auto database = (*first)->database("account", "device");
    ASSERT_FALSE(database->modifyZones({ "Main" }, {}, {}).error);
    ASSERT_FALSE(database->modifyRecords(records(2, "new-"), {}, {}, {}).error);
    const Fetched there = fetch(**other, std::nullopt);
    EXPECT_FALSE(there.error);
    // Just the two new records, written through the first server and read through the other; a
    // name starting with old- would mean the lost data was still being served.
    EXPECT_EQ(there.names, (std::vector<QString> { "new-0", "new-1" }));
    // Still one folder: the second server joined the fresh file and did not move it aside in turn.
    EXPECT_EQ(damagedFolders().size(), 1u);
}

std::string damageName(const testing::TestParamInfo<Damage>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Damages, LocalCloudDamagedFileTest, testing::ValuesIn(kDamages), damageName);

} // namespace
} // namespace Platform
