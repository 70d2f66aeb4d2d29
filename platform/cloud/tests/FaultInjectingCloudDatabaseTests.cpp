/*
 * Tests the wrappers that make a working cloud server misbehave on request.
 * FaultInjectingCloudDatabase sits over a real database and is told its faults through addFault
 * before a call; the table test runs each kind of request against one fault and compares the
 * resulting error with the row. FaultInjectingCloudContainer does the same for account status and
 * change notices, which the tests drive by committing through a second server on the same file.
 * Where threads are involved, the tests wait on the wrappers' own counters through eventually
 * instead of sleeping for a guessed time.
 */
#include "CloudTestBackends.h"
#include "FaultInjectingCloudDatabase.h"

#include <Platform/LocalCloudContainer.h>
#include <Platform/LocalCloudServer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace Platform {
namespace {

using namespace std::chrono_literals;
using Code = CloudErrorCode;
using Kind = CloudFault::Kind;

// Polls with a generous deadline that only a fault reaches.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds deadline = 30s)
{
    // The steady clock keeps the wait right even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // Looked at only after the condition has failed, so the condition is tried at least once
        // and wins if it holds by the time the deadline has passed.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Selects the call that the table test makes, and with it which of the row's expectations apply.
enum class Request { Modify, Fetch, Zones, Subscriptions };

// One row of the fault table: the fault to inject, the call to make and what the caller must see.
// The fields with defaults describe the plain case, a request that fails as a whole, writes
// nothing and delivers no batch.
struct FaultCase {
    const char* name;
    Request request;
    CloudFault fault;
    // The code of the request as a whole. When single items fail, this is PartialFailure and the
    // injected code shows up in items.
    Code expected;
    std::vector<Code> items {}; // per-item codes in request order, when the request is 2
    bool written { false }; // whether the modify's records reached the server
    // Counted in calls to tokensUpdated, so it concerns fetches only.
    int batchesBeforeFailure { 0 };
};

// Leaves the kind at its default and names no record, so it suits any of the four requests, not
// only saves.
CloudFault requestFault(Code code, std::optional<std::chrono::milliseconds> retryAfter = std::nullopt)
{
    CloudFault fault;
    fault.code = code;
    fault.retryAfter = retryAfter;
    return fault;
}

CloudFault itemFault(Code code)
{
    CloudFault fault;
    fault.kind = Kind::ItemError;
    // The second of the two records the test saves. With a neighbour on either side in the
    // request, the answer also shows what happens to the items that were not at fault.
    fault.recordName = QStringLiteral("y");
    fault.code = code;
    return fault;
}

// Sets no code: the kind alone must lead to ServerRecordChanged. The server's copy has a different
// tag and device from the record being saved, and the test expects this same copy back in the
// error.
CloudFault conflictFault()
{
    CloudFault fault;
    fault.kind = Kind::ServerRecordChanged;
    fault.recordName = QStringLiteral("y");
    CloudRecord server("Item", CloudRecordID { "y", "Main" });
    server.set("text", QStringLiteral("server"));
    server.setSystemFields("server-tag", {}, {}, "other-device");
    fault.serverRecord = server;
    return fault;
}

// With zoneLevel the error belongs to the zone and the request reports PartialFailure; without it
// the code is the request's own. The two rows that stop after one batch,
// fetch_zone_busy_after_batch and fetch_network_failure_after_batch, show the difference.
CloudFault fetchStop(Code code, int after, bool zoneLevel, std::optional<std::chrono::milliseconds> retryAfter = {})
{
    CloudFault fault;
    fault.kind = Kind::FetchFailsAfterBatch;
    fault.code = code;
    fault.afterBatches = after;
    fault.zoneLevel = zoneLevel;
    fault.retryAfter = retryAfter;
    return fault;
}

// The write goes through but the caller is told it failed. No code is set, and the row expects
// NetworkFailure, the answer that leaves the caller unsure whether its records were stored.
CloudFault replyLost()
{
    CloudFault fault;
    fault.kind = Kind::CommittedReplyLost;
    return fault;
}

// Items follow the request's order, saves first and then deletes. For item_limit_exceeded the
// request saves x and y and deletes r0; the fault hits y, so the codes are BatchRequestFailed for
// x, LimitExceeded for y and BatchRequestFailed for r0. A fetch asks for one zone and so has at
// most one item. Row names become test names and must stay unique.
const FaultCase kFaultCases[] = {
    // Upload (modify records): request-level codes.
    { "modify_internal_error", Request::Modify, requestFault(Code::InternalError), Code::InternalError },
    { "modify_network_unavailable", Request::Modify, requestFault(Code::NetworkUnavailable), Code::NetworkUnavailable },
    { "modify_network_failure", Request::Modify, requestFault(Code::NetworkFailure), Code::NetworkFailure },
    { "modify_service_unavailable", Request::Modify, requestFault(Code::ServiceUnavailable, 3s), Code::ServiceUnavailable },
    { "modify_rate_limited", Request::Modify, requestFault(Code::RequestRateLimited, 5s), Code::RequestRateLimited },
    { "modify_not_authenticated", Request::Modify, requestFault(Code::NotAuthenticated), Code::NotAuthenticated },
    { "modify_permission_failure", Request::Modify, requestFault(Code::PermissionFailure), Code::PermissionFailure },
    { "modify_rejected", Request::Modify, requestFault(Code::ServerRejectedRequest), Code::ServerRejectedRequest },
    { "modify_zone_busy", Request::Modify, requestFault(Code::ZoneBusy, 1s), Code::ZoneBusy },
    { "modify_quota_exceeded", Request::Modify, requestFault(Code::QuotaExceeded), Code::QuotaExceeded },
    { "modify_zone_not_found", Request::Modify, requestFault(Code::ZoneNotFound), Code::ZoneNotFound },
    { "modify_limit_exceeded", Request::Modify, requestFault(Code::LimitExceeded), Code::LimitExceeded },
    { "modify_user_deleted_zone", Request::Modify, requestFault(Code::UserDeletedZone), Code::UserDeletedZone },
    // Upload: per-item codes in an atomic request.
    { "item_unknown", Request::Modify, itemFault(Code::UnknownItem), Code::PartialFailure,
        { Code::BatchRequestFailed, Code::UnknownItem, Code::BatchRequestFailed } },
    { "item_limit_exceeded", Request::Modify, itemFault(Code::LimitExceeded), Code::PartialFailure,
        { Code::BatchRequestFailed, Code::LimitExceeded, Code::BatchRequestFailed } },
    { "item_invalid", Request::Modify, itemFault(Code::InvalidArguments), Code::PartialFailure,
        { Code::BatchRequestFailed, Code::InvalidArguments, Code::BatchRequestFailed } },
    { "item_asset_missing", Request::Modify, itemFault(Code::AssetFileNotFound), Code::PartialFailure,
        { Code::BatchRequestFailed, Code::AssetFileNotFound, Code::BatchRequestFailed } },
    { "item_server_record_changed", Request::Modify, conflictFault(), Code::PartialFailure,
        { Code::BatchRequestFailed, Code::ServerRecordChanged, Code::BatchRequestFailed } },
    { "committed_reply_lost", Request::Modify, replyLost(), Code::NetworkFailure, {}, true },
    // Download (fetch zone changes).
    { "fetch_token_expired", Request::Fetch, fetchStop(Code::ChangeTokenExpired, 0, true), Code::PartialFailure,
        { Code::ChangeTokenExpired } },
    { "fetch_zone_not_found", Request::Fetch, fetchStop(Code::ZoneNotFound, 0, true), Code::PartialFailure,
        { Code::ZoneNotFound } },
    { "fetch_user_deleted_zone", Request::Fetch, fetchStop(Code::UserDeletedZone, 0, true), Code::PartialFailure,
        { Code::UserDeletedZone } },
    { "fetch_zone_busy_after_batch", Request::Fetch, fetchStop(Code::ZoneBusy, 1, true, 2s), Code::PartialFailure,
        { Code::ZoneBusy }, false, 1 },
    { "fetch_network_failure_after_batch", Request::Fetch, fetchStop(Code::NetworkFailure, 1, false),
        Code::NetworkFailure, {}, false, 1 },
    { "fetch_rate_limited", Request::Fetch, requestFault(Code::RequestRateLimited, 4s), Code::RequestRateLimited },
    // Setup (zones and subscriptions).
    { "zones_not_authenticated", Request::Zones, requestFault(Code::NotAuthenticated), Code::NotAuthenticated },
    { "zones_quota_exceeded", Request::Zones, requestFault(Code::QuotaExceeded), Code::QuotaExceeded },
    { "subscriptions_permission_failure", Request::Subscriptions, requestFault(Code::PermissionFailure),
        Code::PermissionFailure },
    { "subscriptions_service_unavailable", Request::Subscriptions, requestFault(Code::ServiceUnavailable, 2s),
        Code::ServiceUnavailable },
};

// Every fault over the embedded server in memory and over PostgreSQL.
class FaultTableTest : public testing::TestWithParam<std::tuple<FaultCase, CloudTesting::Backend>> {
protected:
    void SetUp() override
    {
        // Skipping inside SetUp also keeps the test body from running, so the unset members are
        // not touched.
        if (auto reason = CloudTesting::skipReason(std::get<1>(GetParam())))
            GTEST_SKIP() << *reason;
        auto opened = std::get<1>(GetParam()).open(m_folder.path());
        ASSERT_TRUE(opened) << opened.error().message;
        server = *opened;
        inner = server->database("account", "device");
        ASSERT_FALSE(inner->modifyZones({ "Main" }, {}, {}).error);
        std::vector<CloudRecord> existing;
        // The count is the baseline for the check on what reached the server, and r0 has to exist
        // because the modify cases delete it.
        for (int index = 0; index < 250; ++index)
            existing.push_back(CloudRecord("Item", CloudRecordID { QString("r%1").arg(index), "Main" }));
        ASSERT_FALSE(inner->modifyRecords(existing, {}, {}, {}).error);
        // Wrapped last, so that the preparation above goes straight to the server and uses up no
        // fault or call number.
        database = std::make_shared<FaultInjectingCloudDatabase>(inner);
    }

    // Counts by fetching the zone from the beginning, with no token. It asks inner rather than
    // database, so the check neither triggers the injected fault nor suffers from it.
    int recordsOnServer()
    {
        int count = 0;
        CloudFetchSink sink;
        sink.recordChanged = [&](const CloudRecord&) { ++count; };
        EXPECT_FALSE(inner->fetchZoneChanges({ { "Main", std::nullopt } }, sink, {}));
        return count;
    }

    // Declared first and therefore destroyed last, after the server that keeps its files in it.
    QTemporaryDir m_folder;
    std::shared_ptr<CloudTestServer> server;
    std::shared_ptr<CloudDatabase> inner;
    std::shared_ptr<FaultInjectingCloudDatabase> database;
};

TEST_P(FaultTableTest, GivesTheErrorShapeSyncReads)
{
    const FaultCase& row = std::get<0>(GetParam());
    // Must come before the request, as the wrapper can only apply faults it already knows.
    database->addFault(row.fault);
    std::optional<CloudError> error;
    std::vector<std::optional<CloudError>> perRecord;
    int batches = 0;
    std::optional<CloudError> zoneError;
    switch (row.request) {
    case Request::Modify: {
        // Two new records and one delete, so a request that goes through is visible in the count.
        std::vector<CloudRecord> saves { CloudRecord("Item", { "x", "Main" }), CloudRecord("Item", { "y", "Main" }) };
        auto result = database->modifyRecords(saves, { { "r0", "Main" } },
            [&](const CloudRecordID&, const std::optional<CloudError>& item) { perRecord.push_back(item); }, {});
        error = result.error;
        // With 250 records at the start, a committed request adds x and y and removes r0, which
        // makes 251. An untouched server, including one that refused a single item, still has 250.
        EXPECT_EQ(recordsOnServer(), row.written ? 251 : 250) << "what reached the server";
        break;
    }
    case Request::Fetch: {
        CloudFetchSink sink;
        // Takes arguments of any kind and ignores them, since only the number of calls matters
        // here.
        sink.tokensUpdated = [&](auto&&...) { ++batches; };
        sink.zoneFetchCompleted = [&](const QString&, const std::optional<ServerChangeToken>&,
                                      const std::optional<CloudError>& zone) { zoneError = zone; };
        error = database->fetchZoneChanges({ { "Main", std::nullopt } }, sink, {});
        EXPECT_EQ(batches, row.batchesBeforeFailure);
        break;
    }
    case Request::Zones:
        error = database->modifyZones({ "Main" }, {}, {}).error;
        break;
    case Request::Subscriptions:
        error = database->modifySubscriptions({ { "private-changes", true } }, {}, {}).error;
        break;
    }

    // Asserted rather than expected, because the lines below read through the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, row.expected);
    EXPECT_FALSE(error->message.empty());
    // The sizes must agree before the loop indexes one list by the other. Rows without items
    // thereby also prove that the error has no partial errors.
    ASSERT_EQ(error->partialErrors.size(), row.items.size());
    for (std::size_t index = 0; index < row.items.size(); ++index)
        EXPECT_EQ(error->partialErrors[index].error.code, row.items[index]) << "item " << index;
    // Finds the error that carries the fault's details. Without items it is the request's own
    // error; a fetch has its single zone at index 0; a modify has y at index 1, between x and r0.
    const CloudError& cause = row.items.empty() ? *error : error->partialErrors[row.request == Request::Fetch ? 0 : 1].error;
    // Compared for rows without a wait too, where both sides must be empty. In
    // fetch_zone_busy_after_batch the 2 seconds must appear on the zone's error.
    EXPECT_EQ(cause.retryAfter, row.fault.retryAfter);
    EXPECT_EQ(cause.serverRecord, row.fault.serverRecord);
    if (row.request == Request::Modify && !row.items.empty()) {
        // The request has three items, but the delete of r0 is not reported through this callback.
        ASSERT_EQ(perRecord.size(), 2u) << "one per-record answer per save";
        EXPECT_EQ(perRecord[1]->code, row.items[1]);
        EXPECT_EQ(error->partialErrors[2].item.name, "r0") << "deletes follow the saves";
    }
    // A failure of the zone must reach the sink as well as the returned error. When the whole
    // request fails there are no items, and the sink is not checked.
    if (row.request == Request::Fetch && !row.items.empty()) {
        ASSERT_TRUE(zoneError);
        EXPECT_EQ(zoneError->code, row.items[0]);
    }
}

// Each fault runs on more than one backend, so both names are joined to keep test names unique.
std::string faultCaseName(const testing::TestParamInfo<FaultTableTest::ParamType>& row)
{
    return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTableTest,
    testing::Combine(testing::ValuesIn(kFaultCases),
        testing::Values(CloudTesting::backendNamed("Memory"), CloudTesting::backendNamed("Postgres"))),
    faultCaseName);

TEST(FaultInjectingCloudDatabaseTest, MatchesByCallNumberAndRecordNameAndFiresAsOftenAsAsked)
{
    QTemporaryDir folder;
    auto server = LocalCloudServer::openMemory("faults-matching", folder.filePath("assets"));
    ASSERT_TRUE(server);
    auto inner = (*server)->database("account", "device");
    ASSERT_FALSE(inner->modifyZones({ "Main" }, {}, {}).error);
    FaultInjectingCloudDatabase database(inner);
    CloudFault second = requestFault(Code::ZoneBusy);
    // Calls are counted by the wrapper from 1. The zone was made through inner and does not count,
    // so call 2 is the first save of b.
    second.callNumber = 2;
    database.addFault(second);
    CloudFault named = requestFault(Code::QuotaExceeded);
    named.recordName = QStringLiteral("big");
    // Zero means no limit, not no firing. This fault is tied to a record name instead of a call
    // number, so the saves of a and b pass it by.
    named.times = 0;
    database.addFault(named);

    auto save = [&](const char* name) {
        return database.modifyRecords({ CloudRecord("Item", { name, "Main" }) }, {}, {}, {}).error;
    };
    EXPECT_FALSE(save("a"));
    ASSERT_TRUE(save("b"));
    EXPECT_FALSE(save("b")) << "a call-number fault fires once";
    EXPECT_EQ(save("big")->code, Code::QuotaExceeded);
    EXPECT_EQ(save("big")->code, Code::QuotaExceeded) << "times 0 fires every time";
    // Two saves of b, two of big and one of a: calls that end in a fault are counted like the
    // others.
    EXPECT_EQ(database.callCount(), 5);
}

TEST(FaultInjectingCloudDatabaseTest, DelayEndsWithACancel)
{
    QTemporaryDir folder;
    auto server = LocalCloudServer::openMemory("faults-delay", folder.filePath("assets"));
    ASSERT_TRUE(server);
    FaultInjectingCloudDatabase database((*server)->database("account", "device"));
    CloudFault delay;
    delay.kind = Kind::Delay;
    // Far longer than the 30 seconds that eventually allows, so a prompt return can only come from
    // the cancel.
    delay.delay = 10min;
    database.addFault(delay);
    CancelToken cancel;
    // Cancelled once the call has taken its fault and is waiting it out.
    std::thread canceller([cancel, &database] {
        EXPECT_TRUE(eventually([&] { return database.callCount() == 1; }));
        cancel.cancel();
    });
    auto result = database.modifyZones({ "Main" }, {}, cancel);
    // Joined before the first assertion: leaving the test early with a joinable thread would
    // terminate the process.
    canceller.join();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, Code::OperationCancelled);
}

TEST(FaultInjectingCloudContainerTest, SetsAccountStatus)
{
    QTemporaryDir folder;
    auto server = LocalCloudServer::openMemory("faults-account", folder.filePath("assets"));
    ASSERT_TRUE(server);
    FaultInjectingCloudContainer container(
        std::make_shared<LocalCloudContainer>(*server, LocalCloudContainer::Options { false, 2000ms }));
    std::optional<CloudAccountStatus> status;
    auto remember = [&](CloudAccountStatus value, const std::optional<CloudError>&) { status = value; };
    // Until a status is set, the wrapper passes on the answer of the container below it. The
    // handler runs before the call returns, so status can be read right after.
    container.accountStatus(remember);
    EXPECT_EQ(status, CloudAccountStatus::Available);
    container.setAccountStatus(CloudAccountStatus::TemporarilyUnavailable);
    container.accountStatus(remember);
    EXPECT_EQ(status, CloudAccountStatus::TemporarilyUnavailable);
}

} // namespace
} // namespace Platform

namespace Platform {
namespace {

// Notices through the file check: another connection's commit is "another
// process" to the container's server. Each commit is counted once the
// registration has finished with its notice, so an exact count holds.
TEST(FaultInjectingCloudContainerTest, DropsAndRepeatsNotices)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("server.sqlite");
    // Two server objects on one path, so the commits of writer reach watched only through the
    // file.
    auto watched = LocalCloudServer::openFile(path, folder.filePath("assets"));
    auto writer = LocalCloudServer::openFile(path, folder.filePath("assets"));
    ASSERT_TRUE(watched && writer);
    FaultInjectingCloudContainer container(
        std::make_shared<LocalCloudContainer>(*watched, LocalCloudContainer::Options { false, 10ms }));
    // Writes under the account of the container being watched; a commit to a different account
    // would not be its concern.
    auto database = (*writer)->database(*container.identityToken(), "writer");
    // Done before registering, so this commit is not among those counted.
    ASSERT_FALSE(database->modifyZones({ "Main" }, {}, {}).error);

    std::atomic<int> changes { 0 };
    // The handler can run on another thread, hence the atomic counter. The registration is kept in
    // a variable because letting it go ends the notices.
    auto registration = container.registerForChangeNotifications([&] { ++changes; }, {});
    int commits = 0;
    // Makes one commit and returns when its notice has been dealt with. The settled count runs on
    // over the whole test, so it is compared with the total of commits so far, while changes
    // starts again from zero for each one. A failed assertion leaves just this lambda, not the
    // test.
    auto commitAndSettle = [&](const char* name) {
        changes = 0;
        ASSERT_FALSE(database->modifyRecords({ CloudRecord("Item", { name, "Main" }) }, {}, {}, {}).error);
        ++commits;
        ASSERT_TRUE(eventually([&] { return container.noticesSettled() == commits; })) << "the commit was not heard";
    };

    commitAndSettle("a");
    EXPECT_EQ(changes.load(), 1);
    container.setNotices(FaultInjectingCloudContainer::Notices::Drop);
    // A dropped notice still settles, so the wait ends and a count of zero means dropped rather
    // than not yet arrived.
    commitAndSettle("b");
    EXPECT_EQ(changes.load(), 0);
    container.setNotices(FaultInjectingCloudContainer::Notices::Repeat, {}, 3);
    commitAndSettle("c");
    EXPECT_EQ(changes.load(), 3);
    // Counts notices coming in, not deliveries: the handler ran 1, 0 and 3 times for the three
    // commits, yet three notices were heard.
    EXPECT_EQ(container.noticesHeard(), 3) << "one notice a commit";
}

// A delayed notice comes once, no sooner than the delay after the commit;
// one still waiting when its registration goes is never delivered, neither
// while the registration ends nor after.
TEST(FaultInjectingCloudContainerTest, DelaysNoticesAndDropsThoseOutlivingTheirRegistration)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kDelay = 400ms;
    // Longer than any stall of this thread, so the second notice is surely
    // still waiting when its registration goes.
    constexpr auto kOutlivingDelay = 30s;
    QTemporaryDir folder;
    const QString path = folder.filePath("server.sqlite");
    auto watched = LocalCloudServer::openFile(path, folder.filePath("assets"));
    auto writer = LocalCloudServer::openFile(path, folder.filePath("assets"));
    ASSERT_TRUE(watched && writer);
    FaultInjectingCloudContainer container(
        std::make_shared<LocalCloudContainer>(*watched, LocalCloudContainer::Options { false, 10ms }));
    auto database = (*writer)->database(*container.identityToken(), "writer");
    ASSERT_FALSE(database->modifyZones({ "Main" }, {}, {}).error);
    container.setNotices(FaultInjectingCloudContainer::Notices::Delay, kDelay);

    std::atomic<int> changes { 0 };
    // Holds the time as a plain number of clock ticks, so that the handler can store it atomically
    // for this thread to read.
    std::atomic<Clock::rep> heardAt { 0 };
    auto registration = container.registerForChangeNotifications(
        [&] {
            // Stored before the count goes up, so whoever sees the new count also finds the time
            // that belongs to it.
            heardAt = Clock::now().time_since_epoch().count();
            ++changes;
        },
        {});
    // Read before the write begins, so the measured gap includes the commit itself and cannot come
    // out shorter than the real delay.
    const auto committedAt = Clock::now();
    ASSERT_FALSE(database->modifyRecords({ CloudRecord("Item", { "a", "Main" }) }, {}, {}, {}).error);
    ASSERT_TRUE(eventually([&] { return container.noticesSettled() == 1; })) << "the commit was not heard";
    EXPECT_EQ(changes.load(), 1) << "delivered once";
    EXPECT_GE(Clock::time_point(Clock::duration(heardAt.load())) - committedAt, kDelay) << "not before the delay";

    container.setNotices(FaultInjectingCloudContainer::Notices::Delay, kOutlivingDelay);
    ASSERT_FALSE(database->modifyRecords({ CloudRecord("Item", { "b", "Main" }) }, {}, {}, {}).error);
    // Waits for heard, not settled, because this notice is meant to be still waiting out its 30
    // seconds.
    ASSERT_TRUE(eventually([&] { return container.noticesHeard() == 2; })) << "the commit was not heard";
    // The count is checked right after this and once more when the notice has settled, which
    // covers delivery during the teardown and after it.
    registration.reset();
    EXPECT_EQ(changes.load(), 1) << "nothing is delivered while the registration ends";
    // A dropped notice counts as settled too. Once both have settled nothing is left that could
    // still raise the count.
    ASSERT_TRUE(eventually([&] { return container.noticesSettled() == 2; })) << "the waiting notice never ended";
    EXPECT_EQ(changes.load(), 1) << "a notice outliving its registration is dropped";
}

} // namespace
} // namespace Platform
