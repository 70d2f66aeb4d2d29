#include <TolvanCore/Sync/SyncEngine.h>
#include <TolvanCore/SnippetData.h>

#include <Platform/NotificationCenter.h>
#include <Platform/UndoManager.h>

#include <CapturingLogSink.h>

#include "MainLoop.h"
#include "SyncTestProfile.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using Platform::CloudErrorCode;
using Platform::CloudFault;
using Platform::CloudOperation;
using SyncTesting::SyncProfile;
using TolvanAnalytics::AnalyticsEvent;
using TolvanAnalytics::AnalyticsProperties;

class SyncManagerTest : public SyncTesting::SyncProfileTest { };

// Each switch tells analytics, in two calls, whether sync is on and whether
// an account could carry it.
struct SwitchRow {
    const char* name;
    bool hasAccount;
    bool switchOn;
    bool endsOn;
};

class SyncSwitchTest : public SyncManagerTest, public testing::WithParamInterface<SwitchRow> { };

TEST_P(SyncSwitchTest, SetsTheUserPropertiesAndTheStatus)
{
    run([&] {
        SyncProfile profile(server, false, GetParam().hasAccount);
        profile.copy("kept local");
        profile.save();
        analytics->clear();

        profile.manager->setEnabled(GetParam().switchOn);

        EXPECT_EQ(profile.manager->isEnabled(), GetParam().endsOn);
        EXPECT_EQ(analytics->userProperties(),
            (std::vector<AnalyticsProperties> {
                { { "sync_enabled", GetParam().endsOn } }, { { "sync_available", GetParam().hasAccount } } }));
        EXPECT_EQ(std::holds_alternative<SyncManager::Status::Disabled>(profile.manager->status().state),
            !GetParam().endsOn);
        // On, a save goes up; off, it is not even logged for later.
        profile.copy("after the switch");
        profile.save();
        if (GetParam().endsOn) {
            EXPECT_FALSE(profile.cloud->watched().requests().empty());
        } else {
            EXPECT_TRUE(profile.all("ObjectChange").empty());
            EXPECT_EQ(profile.cloud->faults().faults().callCount(), 0);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Switches, SyncSwitchTest,
    testing::Values(SwitchRow { "OnWithAnAccount", true, true, true }, SwitchRow { "OffWithAnAccount", true, false, false },
        SwitchRow { "OnWithoutAnAccountStaysOff", false, true, false }),
    [](const testing::TestParamInfo<SwitchRow>& row) { return std::string(row.param.name); });

TEST_F(SyncManagerTest, ASyncWhileSwitchedOffCompletesAtOnceWithoutAskingTheServer)
{
    run([&] {
        SyncProfile profile(server, false);
        profile.manager->setEnabled(false);
        profile.waitUntilIdle();
        // Were the account asked, this answer would fail the request.
        profile.cloud->faults().setAccountStatus(Platform::CloudAccountStatus::NoAccount);
        int statusChanges = 0;
        auto observation = Platform::NotificationCenter::defaultCenter().observe(
            SyncManager::kDidChangeStatusNotification, profile.manager.get(),
            [&](const Platform::Notification&) { ++statusChanges; });
        Platform::CapturingLogSink sink;

        std::optional<Platform::Status> outcome;
        profile.manager->sync([&](Platform::Status status) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            outcome = status;
        });
        EXPECT_FALSE(outcome.has_value()) << "the completion runs on the main queue, not inside the call";
        EXPECT_TRUE(profile.manager->isIdle());
        Platform::drainMainQueue();

        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(*outcome);
        EXPECT_TRUE(profile.manager->isIdle());
        EXPECT_TRUE(sink.contains("Sync is disabled"));
        EXPECT_EQ(statusChanges, 0);
        EXPECT_TRUE(std::holds_alternative<SyncManager::Status::Disabled>(profile.manager->status().state));
        EXPECT_EQ(profile.cloud->faults().faults().callCount(), 0);
    });
}

CloudFault recordsFault(CloudFault::Kind kind, CloudErrorCode code)
{
    CloudFault fault;
    fault.kind = kind;
    fault.operation = CloudOperation::ModifyRecords;
    fault.code = code;
    return fault;
}

// A run that ends in an error is logged as "sync_error" with the code and the
// message the status shows; a partial failure is named by the item that
// failed on its own account.
struct ErrorRow {
    const char* name;
    CloudFault fault;
    bool namesTheItem;
    std::optional<CloudErrorCode> reportedCode; // none: nothing reported
    const char* messageEnd;
};

class SyncErrorReportTest : public SyncManagerTest, public testing::WithParamInterface<ErrorRow> { };

TEST_P(SyncErrorReportTest, LogsOneEventWithTheStatusError)
{
    run([&] {
        SyncProfile profile(server);
        EXPECT_TRUE(profile.sync());
        TextSnippet* item = profile.copy("refused");
        CloudFault fault = GetParam().fault;
        if (GetParam().namesTheItem)
            fault.recordName = Sync::itemRecordName(TextSnippet::kEntityName, item->data()->rawPasteboardItems().value_or(QByteArray()));
        profile.cloud->faults().faults().addFault(fault);
        analytics->clear();

        if (fault.kind == CloudFault::Kind::Delay) {
            const std::size_t before = profile.cloud->watched().requests().size();
            ASSERT_TRUE(profile.view().save());
            ASSERT_TRUE(Platform::runMainLoopUntil([&] { return profile.cloud->watched().requests().size() > before; }));
            // A newer request cancels the run that waits on the server.
            EXPECT_TRUE(profile.sync());
        } else {
            profile.save();
        }

        const auto status = profile.manager->status();
        const auto* failed = std::get_if<SyncManager::Status::Failed>(&status.state);
        if (!GetParam().reportedCode) {
            EXPECT_EQ(failed, nullptr);
            EXPECT_TRUE(analytics->events().empty());
            return;
        }
        ASSERT_NE(failed, nullptr);
        EXPECT_TRUE(failed->error.message.ends_with(GetParam().messageEnd)) << failed->error.message;
        EXPECT_EQ(analytics->events(),
            (std::vector<AnalyticsEvent> { { "sync_error",
                { { "error_code", static_cast<int>(*GetParam().reportedCode) },
                    { "error_message", failed->error.message } } } }));
    });
}

CloudFault delayed()
{
    CloudFault fault = recordsFault(CloudFault::Kind::Delay, CloudErrorCode::InternalError);
    fault.delay = std::chrono::seconds(20);
    return fault;
}

CloudFault everyTime(CloudFault fault)
{
    fault.times = 0;
    return fault;
}

INSTANTIATE_TEST_SUITE_P(Errors, SyncErrorReportTest,
    testing::Values(
        ErrorRow { "RequestError", recordsFault(CloudFault::Kind::RequestError, CloudErrorCode::RequestRateLimited), false,
            CloudErrorCode::RequestRateLimited, "" },
        ErrorRow { "ItemErrorInAPartialFailure", recordsFault(CloudFault::Kind::ItemError, CloudErrorCode::QuotaExceeded),
            true, CloudErrorCode::QuotaExceeded, "" },
        ErrorRow { "OnlyBatchErrors",
            everyTime(recordsFault(CloudFault::Kind::ItemError, CloudErrorCode::BatchRequestFailed)), true,
            CloudErrorCode::PartialFailure, ": unknown partial error" },
        ErrorRow { "CancelledRun", delayed(), false, std::nullopt, "" }),
    [](const testing::TestParamInfo<ErrorRow>& row) { return std::string(row.param.name); });

// At quit the manager stops while the main loop still turns: the run that
// waits on a slow server is cancelled and over when `stop` returns, nothing
// of it is left to reach the main queue later (where, at quit, no
// application would be left to run it), and later saves and requests start
// no run.
TEST_F(SyncManagerTest, StopEndsTheRunUnderWayAndNothingRunsAfterIt)
{
    run([&] {
        SyncProfile profile(server);
        EXPECT_TRUE(profile.sync());
        profile.copy("under way");
        profile.cloud->faults().faults().addFault(delayed());
        const std::size_t before = profile.cloud->watched().requests().size();
        ASSERT_TRUE(profile.view().save());
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return profile.cloud->watched().requests().size() > before; }));

        profile.manager->stop();
        EXPECT_TRUE(profile.manager->isIdle()) << "the worker and the account are done";
        int statusChanges = 0;
        auto observation = Platform::NotificationCenter::defaultCenter().observe(
            SyncManager::kDidChangeStatusNotification, profile.manager.get(),
            [&](const Platform::Notification&) { ++statusChanges; });
        const std::size_t stopped = profile.cloud->watched().requests().size();
        profile.copy("after the stop");
        ASSERT_TRUE(profile.view().save());
        std::optional<Platform::Status> outcome;
        profile.manager->sync([&](Platform::Status status) { outcome = status; });
        Platform::drainMainQueue();

        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(*outcome);
        EXPECT_TRUE(profile.manager->isIdle());
        EXPECT_EQ(statusChanges, 0);
        EXPECT_EQ(profile.cloud->watched().requests().size(), stopped);
    });
}

// Remote changes merged into the view context are not the user's to undo,
// nor is what the view context does in answer to them (as a list that
// renumbers its items): after a run that brought an edit and a deletion,
// undo takes back only the user's own edit.
TEST_F(SyncManagerTest, MergedRemoteChangesLeaveOnlyTheUsersEditsToUndo)
{
    run([&] {
        SyncProfile a(server);
        TextSnippet* remote = a.copy("changed elsewhere");
        TextSnippet* doomed = a.copy("deleted elsewhere");
        a.copy("changed here");
        a.save();
        Platform::UndoManager undo;
        SyncProfile b(server);
        b.view().setUndoManager(&undo);
        EXPECT_TRUE(b.sync());
        ASSERT_FALSE(undo.canUndo());
        TextSnippet* local = nullptr;
        TextSnippet* merged = nullptr;
        for (auto* item : b.all<TextSnippet>(TextSnippet::kEntityName)) {
            if (item->contentDigest() == remote->contentDigest())
                merged = item;
            else if (item->contentDigest() != doomed->contentDigest())
                local = item;
        }
        ASSERT_NE(local, nullptr);
        ASSERT_NE(merged, nullptr);
        auto reaction = b.view().observeDidMerge([&](const Platform::DidMergeNotice& notice) {
            if (!notice.updated.empty())
                merged->setDisplayOrderInPinboard(7);
        });

        remote->setTitle(QString("remote title"));
        a.view().deleteObject(*doomed);
        a.save();
        local->setTitle(QString("local title"));
        Platform::drainMainQueue(); // the edit's undo group closes
        b.save(); // the run it starts brings the remote changes

        EXPECT_EQ(merged->title(), QString("remote title"));
        EXPECT_EQ(b.all(TextSnippet::kEntityName).size(), 2u);
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_EQ(local->title(), std::nullopt);
        EXPECT_EQ(merged->title(), QString("remote title"));
        EXPECT_EQ(merged->displayOrderInPinboard(), 7);
        EXPECT_EQ(b.all(TextSnippet::kEntityName).size(), 2u);
        EXPECT_FALSE(undo.canUndo());
        reaction.cancel();
        b.view().setUndoManager(nullptr);
    });
}

} // namespace
} // namespace TolvanCore
