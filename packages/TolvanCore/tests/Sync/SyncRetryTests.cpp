#include <TolvanCore/TextSnippet.h>

#include <Platform/PersistentStore.h>

#include <CapturingLogSink.h>

#include "MainLoop.h"
#include "SyncTestProfile.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace TolvanCore {
namespace {

using Platform::CloudErrorCode;
using Platform::CloudFault;
using Platform::CloudOperation;
using SyncTesting::SyncProfile;

class SyncRetryTest : public SyncTesting::SyncProfileTest { };

// `times` fetches fail with `code`, then the server answers again.
CloudFault failingFetches(int times, CloudErrorCode code = CloudErrorCode::ServiceUnavailable)
{
    CloudFault fault;
    fault.kind = CloudFault::Kind::RequestError;
    fault.operation = CloudOperation::FetchZoneChanges;
    fault.code = code;
    fault.times = times;
    return fault;
}

bool hasFailed(const SyncProfile& profile)
{
    return std::holds_alternative<SyncManager::Status::Failed>(profile.manager->status().state);
}

// Moves the profile's retry clock on, then lets what it started end.
void waitOut(SyncProfile& profile, Platform::Duration duration)
{
    profile.retries.advance(duration);
    profile.waitUntilIdle();
}

// A run that failed is tried again on its own: later and later while it
// keeps failing, never more than five minutes apart, and from the first
// delay again once a run got through.
TEST_F(SyncRetryTest, AFailedRunIsTriedAgainLaterAndLaterUntilOneGetsThrough)
{
    run([&] {
        SyncProfile profile(server);
        ASSERT_TRUE(profile.sync());
        auto& database = profile.cloud->faults().faults();
        // Each run without local changes makes one request: its fetch.
        database.addFault(failingFetches(7));
        Platform::CapturingLogSink sink;
        EXPECT_FALSE(profile.sync());
        EXPECT_TRUE(sink.contains("Sync will be tried again in 10 s"));

        const double delays[] = { 10, 20, 40, 80, 160, 300, 300 };
        for (std::size_t retry = 0; retry < std::size(delays); ++retry) {
            SCOPED_TRACE("retry " + std::to_string(retry + 1));
            const int calls = database.callCount();
            waitOut(profile, Platform::Duration(delays[retry] - 1));
            EXPECT_EQ(database.callCount(), calls) << "tried again too early";
            waitOut(profile, Platform::Duration(1));
            EXPECT_EQ(database.callCount(), calls + 1);
            EXPECT_EQ(hasFailed(profile), retry + 1 < std::size(delays));
        }
        EXPECT_TRUE(std::holds_alternative<SyncManager::Status::Synced>(profile.manager->status().state));
        EXPECT_EQ(profile.retries.activeTimerCount(), 0u) << "a run that got through waits for no retry";

        database.addFault(failingFetches(1));
        EXPECT_FALSE(profile.sync());
        const int calls = database.callCount();
        waitOut(profile, Platform::Duration(9));
        EXPECT_EQ(database.callCount(), calls);
        waitOut(profile, Platform::Duration(1));
        EXPECT_EQ(database.callCount(), calls + 1) << "the delays started over";
        EXPECT_FALSE(hasFailed(profile));
    });
}

// Runs that saves ask for while a retry waits fail too; they leave the
// waiting retry where it is, neither sooner nor later, and one retry comes.
TEST_F(SyncRetryTest, FailuresWhileARetryWaitsLeaveItAsItIs)
{
    run([&] {
        SyncProfile profile(server);
        ASSERT_TRUE(profile.sync());
        auto& database = profile.cloud->faults().faults();
        database.addFault(failingFetches(3));
        EXPECT_FALSE(profile.sync());
        waitOut(profile, Platform::Duration(5));
        profile.copy("saved while a retry waits");
        profile.save();
        EXPECT_TRUE(hasFailed(profile));
        EXPECT_EQ(profile.retries.activeTimerCount(), 1u);

        const int calls = database.callCount();
        waitOut(profile, Platform::Duration(4));
        EXPECT_EQ(database.callCount(), calls);
        waitOut(profile, Platform::Duration(1));
        EXPECT_GT(database.callCount(), calls) << "the retry of the first failure came at 10 s";
        EXPECT_TRUE(hasFailed(profile));
        waitOut(profile, Platform::Duration(20));
        EXPECT_FALSE(hasFailed(profile)) << "the second retry came 20 s later and got through";
        EXPECT_EQ(profile.retries.activeTimerCount(), 0u);
    });
}

// What no retry mends is not retried; nor is anything once sync is off.
struct NoRetryRow {
    const char* name;
    CloudErrorCode code;
    bool switchOff;
};

class SyncNoRetryTest : public SyncRetryTest, public testing::WithParamInterface<NoRetryRow> { };

TEST_P(SyncNoRetryTest, WaitsForNoRetry)
{
    run([&] {
        SyncProfile profile(server);
        ASSERT_TRUE(profile.sync());
        auto& database = profile.cloud->faults().faults();
        database.addFault(failingFetches(1, GetParam().code));
        EXPECT_FALSE(profile.sync());
        if (GetParam().switchOff) {
            ASSERT_EQ(profile.retries.activeTimerCount(), 1u);
            profile.manager->setEnabled(false);
            profile.waitUntilIdle();
        }
        EXPECT_EQ(profile.retries.activeTimerCount(), 0u);
        const int calls = database.callCount();
        waitOut(profile, SyncManagerImpl::kLongestRetryDelay);
        EXPECT_EQ(database.callCount(), calls);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncNoRetryTest,
    testing::Values(NoRetryRow { "ServerOfAnotherSchema", CloudErrorCode::IncompatibleVersion, false },
        NoRetryRow { "SwitchedOffAfterAFailure", CloudErrorCode::ServiceUnavailable, true }),
    [](const testing::TestParamInfo<NoRetryRow>& row) { return std::string(row.param.name); });

// Makes the profile's store refuse new items once it holds `kept`, as a
// disk that filled up would, through a connection of its own; `room` gives
// the room back.
class FullDisk {
public:
    FullDisk(SyncProfile& profile, int kept)
        : m_path(profile.view().store().path().string())
    {
        execute("CREATE TRIGGER disk_full BEFORE INSERT ON Snippet WHEN (SELECT count(*) FROM Snippet) >= "
            + std::to_string(kept) + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    void room() { execute("DROP TRIGGER disk_full"); }

private:
    void execute(const std::string& sql)
    {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &database), SQLITE_OK);
        sqlite3_busy_timeout(database, 5000);
        const int status = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(database);
        ASSERT_EQ(status, SQLITE_OK);
    }

    std::string m_path;
};

// A new profile's first download stops when its disk is full; once there
// is room again, the next retry brings the rest of the history, each item
// once.
TEST_F(SyncRetryTest, TheFirstDownloadCompletesOnceTheDiskHasRoomAgain)
{
    run([&] {
        Platform::LocalCloudLimits limits = server->limits();
        limits.fetchBatchSize = 2;
        server->setLimits(limits);
        SyncProfile elsewhere(server);
        for (int index = 0; index < 7; ++index)
            elsewhere.copy("copied elsewhere " + QString::number(index));
        elsewhere.save();
        ASSERT_FALSE(hasFailed(elsewhere));

        SyncProfile fresh(server, false);
        FullDisk disk(fresh, 3);
        fresh.manager->setEnabled(true);
        EXPECT_FALSE(fresh.sync());
        const auto kept = fresh.all(TextSnippet::kEntityName).size();
        EXPECT_GT(kept, 0u) << "the batches before the disk filled up are kept";
        EXPECT_LT(kept, 7u);
        waitOut(fresh, SyncManagerImpl::kFirstRetryDelay);
        EXPECT_TRUE(hasFailed(fresh)) << "still full";

        disk.room();
        waitOut(fresh, SyncManagerImpl::kFirstRetryDelay * 2);
        EXPECT_FALSE(hasFailed(fresh));
        EXPECT_EQ(fresh.all(TextSnippet::kEntityName).size(), 7u);
    });
}

} // namespace
} // namespace TolvanCore
