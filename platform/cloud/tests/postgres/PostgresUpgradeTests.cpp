/*
 * Runs the server's upgrade script on real databases and checks the result through the sync
 * client, raw connections and direct SQL. One fixture fills a schema 1 database with two users'
 * histories by calling its SQL functions. Its test then compares rows and server shape around the
 * upgrade and continues syncing from the tokens and records it fetched. Order matters there:
 * histories come before the upgrade, full fetches before the incremental ones, and listening
 * before the writes that should be heard. A second, lighter suite runs the script on databases it
 * must refuse and compares their shape before and after.
 */
#include "PostgresTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <set>

namespace Platform {
namespace {

using namespace CloudTesting;

// Valid UTF-8 text, so the asset's bytes survive the trip through QString in Fetched::values and
// can be compared like a text field.
const QString kPicture = QStringLiteral("the picture's bytes");

// Every row of the tables schema 1 had, as the superuser (past row security)
// sees them, in a stable order.
const QString kRowsOfSchema1 = QStringLiteral(
    "SELECT string_agg(line, E'\\n' ORDER BY line) FROM ("
    " SELECT 'zone ' || z::text AS line FROM cloud_data.zone z"
    " UNION ALL SELECT 'record ' || r::text FROM cloud_data.record r"
    " UNION ALL SELECT 'asset ' || a::text FROM cloud_data.asset a"
    " UNION ALL SELECT 'record_asset ' || ra::text FROM cloud_data.record_asset ra"
    " UNION ALL SELECT 'subscription ' || s::text FROM cloud_data.subscription s) lines");

// Takes an array or an object. Any other value, such as a bare string, goes through toObject() and
// comes out as {}.
QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The JSON form of a text field: "soon gone" becomes {"t":"s","v":"soon gone"}. The asset field
// below has "a" for "t" and a hash for "v".
QJsonObject textField(const QString& text) { return { { "t", "s" }, { "v", text } }; }

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// Calls one function of the server as the client of schema 1 did; its answer.
QJsonObject callSchema1(PostgresConnection& connection, const char* sql, const PostgresParams& params)
{
    PostgresResult result;
    // A failed statement is recorded without ending the test, and the caller gets an empty object.
    // SetUp's last check is what stops the test then.
    if (auto failed = connection.exec(sql, params, result, {})) {
        ADD_FAILURE() << sql << ": " << failed->message;
        return {};
    }
    // An answer that is not a single jsonb column gives an empty object and no failure, so a
    // caller that needs an answer must look for a key in it.
    if (PQnfields(result.get()) != 1 || PQftype(result.get(), 0) != 3802) // jsonb
        return {};
    return QJsonDocument::fromJson(postgresJson(result.get(), 0, 0)).object();
}

// One user's history on a server of schema 1, written through its functions:
// a record kept, one deleted, and for alice one whose field is an asset.
void writeThroughSchema1(PostgresConnection& connection, const QString& account)
{
    const QString device = account + "-old-device";
    const QJsonObject subscription { { "id", "private-changes" }, { "contentAvailable", true } };
    callSchema1(
        connection, "SELECT cloud_api.save_zones($1)", PostgresParams().json(compact(QJsonArray { kMainZone })));
    callSchema1(connection, "SELECT cloud_api.save_subscriptions($1)",
        PostgresParams().json(compact(QJsonArray { subscription })));
    // The tag is empty because these records do not exist on the server yet.
    auto item = [](const QString& name, const QJsonObject& fields) {
        return QJsonObject { { "name", name }, { "type", "Item" }, { "tag", "" }, { "fields", fields } };
    };
    QJsonArray saves {
        item("words", { { "text", textField(account + "'s words") } }),
        item("gone", { { "text", textField("soon gone") } }),
    };
    // Only alice gets an asset, so the two histories differ: she saves three records and bob two.
    if (account == "alice") {
        const QByteArray picture = kPicture.toUtf8();
        // The asset is stored under the raw 32-byte SHA-256 of its bytes, while the record's field
        // names it by the same hash as 64 hex digits. Both must come from the same bytes for the
        // field to find its asset.
        callSchema1(connection, "SELECT cloud_api.put_asset($1, $2)",
            PostgresParams().bytes(sha256(picture)).bytes(picture));
        const QJsonObject asset { { "t", "a" }, { "v", QString::fromLatin1(sha256(picture).toHex()) } };
        saves.append(item("picture", { { "image", asset } }));
    }
    const char* modify = "SELECT cloud_api.modify_records($1, $2, $3, $4)";
    const QByteArray none = "[]";
    // Save and delete are two calls, so "gone" exists as a record before it is deleted. Checking
    // for "saved" also catches the empty object that callSchema1 returns on failure.
    EXPECT_TRUE(callSchema1(connection, modify,
        PostgresParams().text(kMainZone).json(compact(saves)).json(none).text(device))
                    .contains("saved"));
    EXPECT_TRUE(callSchema1(connection, modify,
        PostgresParams().text(kMainZone).json(none).json(compact(QJsonArray { "gone" })).text(device))
                    .contains("saved"));
}

// What a fetch of the main zone delivers: each changed record's text or
// asset bytes by name, the deleted names, and the zone's token.
struct Fetched {
    std::map<QString, QString> values;
    std::set<QString> deleted;
    // Whole records as delivered, so a test can change a field and save the record back with what
    // the server sent along with it.
    std::map<QString, CloudRecord> records;
    std::optional<ServerChangeToken> token;
};

// Without a token the zone is fetched from its start; with one, from where that token was given.
// The callbacks write into the local result, which is complete once fetchZoneChanges returns.
Fetched fetch(CloudDatabase& database, std::optional<ServerChangeToken> since = std::nullopt)
{
    Fetched fetched;
    CloudFetchSink sink;
    sink.recordChanged = [&](const CloudRecord& record) {
        const QString name = record.recordID().name;
        fetched.records.emplace(name, record);
        if (const auto* text = record.value("text"); text && std::holds_alternative<QString>(*text))
            fetched.values[name] = std::get<QString>(*text);
        // The file is read inside the callback, so the result does not depend on it later. One
        // that cannot be opened gives "unreadable", which makes the comparison fail visibly
        // instead of leaving the name out.
        if (const auto* image = record.value("image"); image && std::holds_alternative<CloudAssetFile>(*image)) {
            QFile file(std::get<CloudAssetFile>(*image).path);
            fetched.values[name] = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : "unreadable";
        }
    };
    sink.recordDeleted = [&](const CloudRecordID& id, const QString&) { fetched.deleted.insert(id.name); };
    sink.zoneFetchCompleted = [&](const QString&, const std::optional<ServerChangeToken>& token,
                                  const std::optional<CloudError>&) { fetched.token = token; };
    auto failed = database.fetchZoneChanges({ { kMainZone, since } }, sink, {});
    EXPECT_FALSE(failed) << failed->message;
    return fetched;
}

// A server installed by an install of schema 1, with alice's and bob's
// histories written through it, on a database of its own.
struct Schema1Install {
    // Becomes the last part of the test's name, as in
    // Installs/PostgresUpgrade.KeepsEveryRowAndTheNewClientSyncsThem/first_schema_1_install, so it
    // must be unique and hold only letters, digits and underscores.
    const char* name;
    const char* fixture;
};
// The first install of schema 1 led the fetch index with the owner itself;
// the last one is what most servers of schema 1 run.
const Schema1Install kSchema1Installs[] = {
    { "first_schema_1_install", "postgres-schema-1-first.sql" },
    { "last_schema_1_install", "postgres-schema-1.sql" },
};

// Every test gets a newly made database, because the upgrade changes it for good.
class PostgresUpgrade : public PostgresTest, public testing::WithParamInterface<Schema1Install> {
protected:
    void SetUp() override
    {
        // With programs missing no database is made, but openServer still runs: it skips the test
        // before it uses the empty name.
        if (!PostgresTestCluster::missingPrograms()) {
            auto cluster = PostgresTestCluster::shared();
            ASSERT_TRUE(cluster) << cluster.error().message;
            auto made = newServerDatabase(**cluster, { fixtureScript(GetParam().fixture) });
            ASSERT_TRUE(made) << made.error().message;
            database = *made;
        }
        openServer(database);
        // A skip or fatal failure inside openServer returns from that function alone, so SetUp has
        // to look for it before it uses the server.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const QString account : { "alice", "bob" }) {
            auto connection = connectAs(account);
            ASSERT_TRUE(connection);
            writeThroughSchema1(*connection, account);
        }
        // writeThroughSchema1 reports non-fatal failures. This makes them fatal, so no test body
        // runs on a half-written history.
        ASSERT_FALSE(HasFailure());
    }

    Result<QString> upgrade()
    {
        return server->cluster().runScript(database, serverScript(PostgresCloudDatabase::kUpgradeScript));
    }
    // The server's tables, roles' rights, policies, indexes and functions.
    std::string shape(const QString& of)
    {
        // Takes the database by name, so the upgraded one can be compared with another. If the
        // script fails, the error text stands in for the shape and shows up in the comparison.
        auto described = server->cluster().runScript(of, fixtureScript("postgres-server-shape.sql"));
        return described ? described->toStdString() : "failed: " + described.error().message;
    }
    std::string rows()
    {
        auto found = server->cluster().superuser(kRowsOfSchema1, database);
        return found ? found->toStdString() : "failed: " + found.error().message;
    }

    QString database;
};

// The same client object for alice is refused before the upgrade and must work after it, without
// being opened again.
TEST_P(PostgresUpgrade, KeepsEveryRowAndTheNewClientSyncsThem)
{
    const std::string before = rows();
    // Alice's words, gone and picture plus bob's words and gone make 5: a deleted record keeps its
    // row. Lines of record_asset do not match, as "record (" needs the space right after the word.
    ASSERT_EQ(QString::fromStdString(before).count("record ("), 5) << before;

    auto alice = server->postgresDatabase("alice", "alice-new-device");
    auto refused = alice->modifyZones({ kMainZone }, {}, {});
    ASSERT_TRUE(refused.error) << "the client refuses a server of schema 1";
    EXPECT_EQ(refused.error->code, CloudErrorCode::IncompatibleVersion);
    EXPECT_NE(refused.error->message.find(PostgresCloudDatabase::kUpgradeScript), std::string::npos)
        << "the error names the upgrade: " << refused.error->message;

    auto upgraded = upgrade();
    ASSERT_TRUE(upgraded) << upgraded.error().message;
    EXPECT_EQ(rows(), before) << "not a row lost or changed";
    EXPECT_EQ(shape(database), shape("tolvan")) << "the upgraded server is what the install makes";

    auto bob = server->postgresDatabase("bob", "bob-new-device");
    // Fetches from the start, so they also deliver the deletion made under schema 1. Their tokens
    // and records are the base for the incremental steps below.
    Fetched alices = fetch(*alice);
    Fetched bobs = fetch(*bob);
    EXPECT_EQ(alices.values, (std::map<QString, QString> { { "words", "alice's words" }, { "picture", kPicture } }));
    EXPECT_EQ(alices.deleted, (std::set<QString> { "gone" }));
    EXPECT_EQ(bobs.values, (std::map<QString, QString> { { "words", "bob's words" } }));
    EXPECT_EQ(bobs.deleted, (std::set<QString> { "gone" }));

    // Alice listens as the new client does; her subscription of schema 1
    // still asks for notices, and bob's guess of her old channel hears none.
    auto aliceListens = connectAs("alice");
    auto bobListens = connectAs("bob");
    ASSERT_TRUE(aliceListens && bobListens);
    // Both connections must listen before the records are modified, since PostgreSQL delivers a
    // notice only to sessions already listening when it is sent.
    ASSERT_FALSE(aliceListens->command("SELECT cloud_api.listen_for_changes()", {}));
    // The name can go into LISTEN unquoted: "tolvan_" and 32 lowercase hex digits make 39
    // characters, within PostgreSQL's 63-byte limit for identifiers.
    ASSERT_FALSE(bobListens->command(("LISTEN " + channelFromName(*server->role("alice"))).toUtf8().constData(), {}));

    // Records written by schema 1 update and delete on their change tags.
    CloudRecord words = alices.records.at("words");
    words.set("text", QStringLiteral("alice's new words"));
    // One call updates one record and deletes another, and the fetch from the old token must show
    // just these two: "gone" was deleted before that token was given.
    auto saved = alice->modifyRecords({ words }, { { "picture", kMainZone } }, {}, {});
    ASSERT_FALSE(saved.error) << saved.error->message;
    Fetched since = fetch(*alice, alices.token);
    EXPECT_EQ(since.values, (std::map<QString, QString> { { "words", "alice's new words" } }));
    EXPECT_EQ(since.deleted, (std::set<QString> { "picture" }));
    EXPECT_EQ(*server->assetCount("alice"), 0) << "the asset of schema 1 went with its last record";
    CloudRecord bobsWords = bobs.records.at("words");
    bobsWords.set("text", QStringLiteral("bob's new words"));
    ASSERT_FALSE(bob->modifyRecords({ bobsWords }, {}, {}, {}).error);
    EXPECT_EQ(fetch(*bob, bobs.token).values, (std::map<QString, QString> { { "words", "bob's new words" } }));

    const std::vector<QByteArray> aliceHears = noticesWithin(*aliceListens, 1500);
    // One notice covers the call's save and delete together, and bob's write adds none. The
    // assertion is fatal because the next line reads the first element.
    ASSERT_EQ(aliceHears.size(), 1u) << "alice hears her own change, once";
    EXPECT_TRUE(aliceHears[0].contains("alice-new-device"));
    // A short wait is enough, as alice's notice has already arrived by now and anything sent to
    // bob earlier would come with his next reply.
    EXPECT_TRUE(noticesWithin(*bobListens, 300).empty());
}

INSTANTIATE_TEST_SUITE_P(Installs, PostgresUpgrade, testing::ValuesIn(kSchema1Installs),
    rowName<Schema1Install>);

// A server the upgrade does not start from: it says why, and changes nothing.
struct Refusal {
    const char* name;
    QStringList setUp; // run on a new database first
    // Upgrade runs that must succeed before the one under test. With 1, a schema 1 install is
    // already upgraded when the tested run starts.
    int upgradesBefore;
    // A part of the error message, not all of it.
    const char* says;
};
const Refusal kRefusals[] = {
    { "second_run", { fixtureScript("postgres-schema-1.sql") }, 1, "is at schema 2" },
    { "installed_at_schema_2", { serverScript("postgres-schema.sql") }, 0, "is at schema 2" },
    { "no_sync_server", {}, 0, "holds no Tolvan sync server" },
};

// Needs no server object or account roles, so it does not build on PostgresTest and checks for
// missing programs itself.
class PostgresUpgradeRefusal : public testing::TestWithParam<Refusal> { };

TEST_P(PostgresUpgradeRefusal, SaysWhyAndChangesNothing)
{
    if (auto missing = PostgresTestCluster::missingPrograms())
        GTEST_SKIP() << "PostgreSQL server tests skipped: " << missing->toStdString();
    auto cluster = PostgresTestCluster::shared();
    ASSERT_TRUE(cluster) << cluster.error().message;
    const QString upgrade = serverScript(PostgresCloudDatabase::kUpgradeScript);
    QStringList scripts = GetParam().setUp;
    for (int i = 0; i < GetParam().upgradesBefore; ++i)
        scripts.append(upgrade);
    // Earlier upgrades run as part of the set-up, so if one fails the test ends here and it is not
    // mistaken for the expected refusal.
    auto database = newServerDatabase(**cluster, scripts);
    ASSERT_TRUE(database) << database.error().message;
    const QString shapeScript = fixtureScript("postgres-server-shape.sql");
    // Taken after the set-up and before the refused run, so any difference later comes from that
    // run. The shape script must therefore also work on a database without a sync server.
    auto before = (**cluster).runScript(*database, shapeScript);
    ASSERT_TRUE(before) << before.error().message;

    auto refused = (**cluster).runScript(*database, upgrade);
    ASSERT_FALSE(refused) << "the upgrade ran on a server not at schema 1";
    EXPECT_NE(refused.error().message.find(GetParam().says), std::string::npos) << refused.error().message;
    auto after = (**cluster).runScript(*database, shapeScript);
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(after->toStdString(), before->toStdString());
}

INSTANTIATE_TEST_SUITE_P(Servers, PostgresUpgradeRefusal, testing::ValuesIn(kRefusals),
    rowName<Refusal>);

} // namespace
} // namespace Platform
