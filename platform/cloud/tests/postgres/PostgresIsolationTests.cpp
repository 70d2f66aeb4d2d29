#include "PostgresTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Platform {
namespace {

using namespace CloudTesting;

// How the server came to schema 2: installed anew, or upgraded from an
// install of schema 1 (which let users name and ask for notice channels).
struct ServerOrigin {
    const char* name;
    QStringList scripts; // none: the cluster's own "tolvan"
};
const ServerOrigin kServerOrigins[] = {
    { "installed", {} },
    { "upgraded_from_schema_1",
        { fixtureScript("postgres-schema-1.sql"), serverScript(PostgresCloudDatabase::kUpgradeScript) } },
};

// Alice's rows with bob on the same server, each with a password login.
class PostgresIsolation : public PostgresTest, public testing::WithParamInterface<ServerOrigin> {
protected:
    void SetUp() override
    {
        QString database = QStringLiteral("tolvan");
        if (!GetParam().scripts.isEmpty() && !PostgresTestCluster::missingPrograms()) {
            auto cluster = PostgresTestCluster::shared();
            ASSERT_TRUE(cluster) << cluster.error().message;
            auto made = newServerDatabase(**cluster, GetParam().scripts);
            ASSERT_TRUE(made) << made.error().message;
            database = *made;
        }
        openServer(database);
        if (IsSkipped() || HasFatalFailure())
            return;
        alice = server->postgresDatabase("alice", "alice-device");
        bob = server->postgresDatabase("bob", "bob-device");
        ASSERT_TRUE(alice && bob);
        ASSERT_FALSE(alice->modifyZones({ kMainZone }, {}, {}).error);
        ASSERT_FALSE(alice->modifySubscriptions({ { "private-changes", true } }, {}, {}).error);
        auto saved = alice->modifyRecords({ itemRecord("a", "alice's words") }, {}, {}, {});
        ASSERT_FALSE(saved.error);
        aliceRecord = saved.saved.front();
    }

    std::shared_ptr<PostgresCloudDatabase> alice;
    std::shared_ptr<PostgresCloudDatabase> bob;
    CloudRecord aliceRecord { "Item", {} };
};

TEST_P(PostgresIsolation, BobReachesNoTableAndNoHelperDirectly)
{
    auto connection = connectAs("bob");
    ASSERT_TRUE(connection);
    const char* const statements[] = {
        "SELECT * FROM cloud_data.record",
        "SELECT * FROM cloud_data.zone",
        "SELECT * FROM cloud_data.asset",
        "SELECT * FROM cloud_data.notice_key",
        "DELETE FROM cloud_data.record",
        "SELECT cloud_api.remove_unreferenced_assets('{}')",
        "SELECT cloud_api.asset_hashes('{}')",
        "CREATE TABLE public.mine (x int)",
        "CREATE FUNCTION cloud_api.mine() RETURNS int LANGUAGE sql AS 'SELECT 1'",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        PostgresResult result;
        auto error = connection->exec(sql, {}, result, {});
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, CloudErrorCode::PermissionFailure) << error->message;
    }
}

TEST_P(PostgresIsolation, BobsCallsNeverReturnOrChangeAlicesRows)
{
    std::optional<CloudError> error;
    EXPECT_TRUE(fetchedNames(*bob, &error).empty());
    ASSERT_TRUE(error) << "bob has no zone of his own yet";
    ASSERT_FALSE(bob->modifyZones({ kMainZone }, {}, {}).error);
    EXPECT_TRUE(fetchedNames(*bob).empty());

    // Alice's name and tag mean nothing in bob's database: no conflict that
    // would hand him her record.
    CloudRecord forged = itemRecord("a", "bob's words");
    forged.setSystemFields(aliceRecord.changeTag(), {}, {}, {});
    auto refused = bob->modifyRecords({ forged }, {}, {}, {});
    ASSERT_TRUE(refused.error);
    ASSERT_EQ(refused.error->partialErrors.size(), 1u);
    EXPECT_EQ(refused.error->partialErrors[0].error.code, CloudErrorCode::UnknownItem);
    EXPECT_FALSE(refused.error->partialErrors[0].error.serverRecord);
    ASSERT_FALSE(bob->modifyRecords({ itemRecord("a", "bob's words") }, {}, {}, {}).error);
    ASSERT_FALSE(bob->modifyRecords({}, { { "a", kMainZone } }, {}, {}).error);
    ASSERT_FALSE(bob->modifyZones({}, { kMainZone }, {}).error);

    std::vector<CloudRecord> aliceSees;
    CloudFetchSink sink;
    sink.recordChanged = [&](const CloudRecord& record) { aliceSees.push_back(record); };
    ASSERT_FALSE(alice->fetchZoneChanges({ { kMainZone, std::nullopt } }, sink, {}));
    ASSERT_EQ(aliceSees.size(), 1u);
    EXPECT_EQ(aliceSees[0].changeTag(), aliceRecord.changeTag());
    EXPECT_EQ(*aliceSees[0].value("text"), CloudFieldValue(QStringLiteral("alice's words")));
}

TEST_P(PostgresIsolation, RowSecurityHoldsEvenForAFunctionWithoutAFilter)
{
    // A server function that forgot its owner filter, as a later change
    // might: row-level security still shows each caller only their own rows.
    const QString bobRole = *server->role("bob");
    const QString function = "cloud_api.unfiltered_" + bobRole;
    ASSERT_TRUE(server->cluster().superuser(
        "SET ROLE tolvan_api; CREATE FUNCTION " + function
            + "() RETURNS SETOF text LANGUAGE sql SECURITY DEFINER SET search_path = cloud_data, pg_temp "
              "AS 'SELECT owner || ''/'' || name FROM record'; RESET ROLE; GRANT EXECUTE ON FUNCTION "
            + function + "() TO \"" + bobRole + "\"",
        server->databaseName()));
    ASSERT_FALSE(bob->modifyZones({ kMainZone }, {}, {}).error);
    ASSERT_FALSE(bob->modifyRecords({ itemRecord("b", "bob's words") }, {}, {}, {}).error);

    auto connection = connectAs("bob");
    ASSERT_TRUE(connection);
    PostgresResult rows;
    ASSERT_FALSE(connection->exec(("SELECT * FROM " + function + "()").toUtf8().constData(), {}, rows, {}));
    ASSERT_EQ(PQntuples(rows.get()), 1);
    EXPECT_EQ(postgresText(rows.get(), 0, 0), bobRole + "/b");
}

// LISTEN and NOTIFY take any channel from any role: alice's channel is named
// by a secret only her sessions read, so bob hears none of her notices and
// what he sends on every channel he can name never reaches her.
TEST_P(PostgresIsolation, BobNeitherHearsNorForgesAlicesNotices)
{
    auto aliceListens = connectAs("alice");
    auto bobListens = connectAs("bob");
    auto bobSends = connectAs("bob");
    ASSERT_TRUE(aliceListens && bobListens && bobSends);
    ASSERT_FALSE(aliceListens->command("SELECT cloud_api.listen_for_changes()", {}));
    ASSERT_FALSE(bobListens->command("SELECT cloud_api.listen_for_changes()", {}));
    const QString guessed = channelFromName(*server->role("alice"));
    ASSERT_FALSE(bobListens->command(("LISTEN " + guessed).toUtf8().constData(), {}));

    for (const QString& channel : { guessed, channelFromName(*server->role("bob")) }) {
        const QString forged = "'{\"zone\": \"Main\", \"device\": \"bob\"}'";
        ASSERT_FALSE(bobSends->command(("NOTIFY " + channel + ", " + forged).toUtf8().constData(), {}));
        ASSERT_FALSE(bobSends->command(("SELECT pg_notify('" + channel + "', " + forged + ")").toUtf8().constData(), {}));
    }
    PostgresResult refused;
    auto error = bobSends->exec("SELECT cloud_api.notice_channel()", {}, refused, {});
    ASSERT_TRUE(error) << "bob may not even ask for his own channel's name";
    EXPECT_EQ(error->code, CloudErrorCode::PermissionFailure);

    CloudRecord update = aliceRecord;
    update.set("text", QStringLiteral("secret words"));
    ASSERT_FALSE(alice->modifyRecords({ update }, {}, {}, {}).error);

    const std::vector<QByteArray> aliceHears = noticesWithin(*aliceListens, 1500);
    ASSERT_EQ(aliceHears.size(), 1u) << "alice hears her own change and nothing bob sent";
    const QJsonObject payload = QJsonDocument::fromJson(aliceHears[0]).object();
    EXPECT_EQ(payload.keys(), (QStringList { "device", "zone" }));
    EXPECT_EQ(payload.value("zone").toString(), kMainZone);
    EXPECT_EQ(payload.value("device").toString(), "alice-device");
    EXPECT_FALSE(aliceHears[0].contains("secret")) << "a notice never carries content";
    for (const QByteArray& heard : noticesWithin(*bobListens, 300))
        EXPECT_FALSE(heard.contains("alice-device")) << "bob hears only his own forgeries, none of alice's notices";
}

INSTANTIATE_TEST_SUITE_P(Servers, PostgresIsolation, testing::ValuesIn(kServerOrigins),
    rowName<ServerOrigin>);

} // namespace
} // namespace Platform
