/*
 * Checks what account, device and errors a container reports for the server it is given. The first
 * two tests go through makeCloudContainer with a server address as text, while the last builds
 * LocalCloudContainer directly over an in-memory server. The identity token links them: it is
 * derived from the path for a usable file, missing when the server is refused, and equal for two
 * containers on one server. Requests to the private database then confirm what the token suggests.
 */
#include <Platform/CloudContainer.h>
#include <Platform/LocalCloudContainer.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace Platform {
namespace {

const QString kIdentifier = QStringLiteral("iCloud.app.tolvan.Tolvan");

TEST(CloudContainerTest, FileServerGivesTheLocalAccountOfItsPath)
{
    QTemporaryDir folder;
    // The container keeps fetched assets in the user's cache folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
    // The shared folder does not exist yet, so making the container has to create it along with
    // the file.
    const QString path = folder.filePath("shared/server.sqlite");
    auto container = makeCloudContainer(kIdentifier, QUrl::fromLocalFile(path).toString());
    // Has to be computed after the container is made: canonicalFilePath gives an empty string for
    // a file that does not exist.
    const QByteArray expected
        = "local:" + QCryptographicHash::hash(QFileInfo(path).canonicalFilePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(container->identityToken());
    EXPECT_EQ(container->identityToken()->toUtf8(), expected);
    std::optional<CloudAccountStatus> status;
    container->accountStatus([&](CloudAccountStatus value, const std::optional<CloudError>&) { status = value; });
    EXPECT_EQ(status, CloudAccountStatus::Available);

    auto other = makeCloudContainer(kIdentifier, QUrl::fromLocalFile(path).toString());
    EXPECT_EQ(other->identityToken(), container->identityToken()) << "profiles naming one file share its account";
    // A zone made through one container must be found through the other, which shows that they
    // share data and not just a token.
    ASSERT_FALSE(container->privateDatabase()->modifyZones({ "Main" }, {}, {}).error);
    CloudFetchSink sink;
    EXPECT_FALSE(other->privateDatabase()->fetchZoneChanges({ { "Main", std::nullopt } }, sink, {}));
}

TEST(CloudContainerTest, ServersItCannotUseLeaveSyncWithoutAnIdentity)
{
    QTemporaryDir folder;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
    // Another program's database: refused, never moved (a file that is no
    // database at all is damage, moved aside for a fresh server).
    const QString notOurs = folder.filePath("notes.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(notOurs).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (body TEXT);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const struct {
        const char* name;
        QString server;
    } cases[] = {
        { "postgresql", "postgresql://sync.example/tolvan" },
        { "unknown_scheme", "ftp://host/file" },
        { "file_not_ours", QUrl::fromLocalFile(notOurs).toString() },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto container = makeCloudContainer(kIdentifier, item.server);
        // A refused server still yields a container, so the caller learns of the refusal from the
        // missing token and from NotAuthenticated on a request.
        EXPECT_FALSE(container->identityToken());
        auto result = container->privateDatabase()->modifyZones({ "Main" }, {}, {});
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, CloudErrorCode::NotAuthenticated);
    }
}

TEST(CloudContainerTest, EachContainerIsADeviceOfItsOwn)
{
    QTemporaryDir folder;
    auto server = LocalCloudServer::openMemory("devices", folder.filePath("assets"));
    ASSERT_TRUE(server);
    LocalCloudContainer first(*server, { false, std::chrono::milliseconds(2000) });
    LocalCloudContainer second(*server, { false, std::chrono::milliseconds(2000) });
    // Both containers sit on one server object in one process, so the device has to be told apart
    // per container, while the account comes from the server.
    EXPECT_NE(first.deviceID(), second.deviceID());
    EXPECT_EQ(first.identityToken(), second.identityToken());
    ASSERT_FALSE(first.privateDatabase()->modifyZones({ "Main" }, {}, {}).error);
    CloudRecord record("Item", CloudRecordID { "a", "Main" });
    auto saved = first.privateDatabase()->modifyRecords({ record }, {}, {}, {});
    ASSERT_EQ(saved.saved.size(), 1u);
    // The saved copy that comes back carries the writing device, which ties deviceID to what the
    // server records.
    EXPECT_EQ(saved.saved[0].modifiedBy(), first.deviceID());
}

} // namespace
} // namespace Platform
