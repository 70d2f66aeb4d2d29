#include "PostgresTestSupport.h"
#include "postgres/PostgresConnection.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Platform {
namespace {

using namespace CloudTesting;

// Alice's rows with bob on the same server, each with a password login.
class PostgresIsolation : public PostgresTest {
protected:
    void SetUp() override
    {
        PostgresTest::SetUp();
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

    std::unique_ptr<PostgresConnection> connectAs(const QString& account)
    {
        const QString role = *server->role(account);
        std::optional<CloudError> error;
        auto connection = PostgresConnection::open(server->cluster().settings(role), server->password(role), error);
        EXPECT_TRUE(connection) << (error ? error->message : "");
        return connection;
    }

    std::shared_ptr<PostgresCloudDatabase> alice;
    std::shared_ptr<PostgresCloudDatabase> bob;
    CloudRecord aliceRecord { "Item", {} };
};

TEST_F(PostgresIsolation, BobReachesNoTableAndNoHelperDirectly)
{
    auto connection = connectAs("bob");
    ASSERT_TRUE(connection);
    const char* const statements[] = {
        "SELECT * FROM cloud_data.record",
        "SELECT * FROM cloud_data.zone",
        "SELECT * FROM cloud_data.asset",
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

TEST_F(PostgresIsolation, BobsCallsNeverReturnOrChangeAlicesRows)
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

TEST_F(PostgresIsolation, RowSecurityHoldsEvenForAFunctionWithoutAFilter)
{
    // A server function that forgot its owner filter, as a later change
    // might: row-level security still shows each caller only their own rows.
    const QString bobRole = *server->role("bob");
    const QString function = "cloud_api.unfiltered_" + bobRole;
    ASSERT_TRUE(server->cluster().superuser(
        "SET ROLE tolvan_api; CREATE FUNCTION " + function
        + "() RETURNS SETOF text LANGUAGE sql SECURITY DEFINER SET search_path = cloud_data, pg_temp "
          "AS 'SELECT owner || ''/'' || name FROM record'; RESET ROLE; GRANT EXECUTE ON FUNCTION "
        + function + "() TO \"" + bobRole + "\""));
    ASSERT_FALSE(bob->modifyZones({ kMainZone }, {}, {}).error);
    ASSERT_FALSE(bob->modifyRecords({ itemRecord("b", "bob's words") }, {}, {}, {}).error);

    auto connection = connectAs("bob");
    ASSERT_TRUE(connection);
    PostgresResult rows;
    ASSERT_FALSE(connection->exec(("SELECT * FROM " + function + "()").toUtf8().constData(), {}, rows, {}));
    ASSERT_EQ(PQntuples(rows.get()), 1);
    EXPECT_EQ(postgresText(rows.get(), 0, 0), bobRole + "/b");
}

TEST_F(PostgresIsolation, BobListeningOnAlicesChannelHearsZoneAndDeviceOnly)
{
    auto connection = connectAs("bob");
    ASSERT_TRUE(connection);
    const QString channel = server->cluster().settings(*server->role("alice")).noticeChannel();
    ASSERT_FALSE(connection->command(("LISTEN " + channel).toUtf8().constData(), {}));

    CloudRecord update = aliceRecord;
    update.set("text", QStringLiteral("secret words"));
    ASSERT_FALSE(alice->modifyRecords({ update }, {}, {}, {}).error);

    // Notices reach a connection that runs no statement with its next reply.
    PostgresResult ignored;
    QDeadlineTimer deadline(5000);
    std::vector<QByteArray> payloads;
    while (payloads.empty() && !deadline.hasExpired()) {
        ASSERT_FALSE(connection->exec("SELECT 1", {}, ignored, {}));
        while (PGnotify* notice = connection->nextNotice()) {
            payloads.emplace_back(notice->extra);
            PQfreemem(notice);
        }
    }
    ASSERT_EQ(payloads.size(), 1u);
    const QJsonObject payload = QJsonDocument::fromJson(payloads[0]).object();
    EXPECT_EQ(payload.keys(), (QStringList { "device", "zone" }));
    EXPECT_EQ(payload.value("zone").toString(), kMainZone);
    EXPECT_EQ(payload.value("device").toString(), "alice-device");
    EXPECT_FALSE(payloads[0].contains("secret")) << "a notice never carries content";
}

} // namespace
} // namespace Platform
