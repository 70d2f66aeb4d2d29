#include <TolvanCore/Sync/SyncEngine.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/ManagedObjectContext.h>

#include "FaultInjectingCloudDatabase.h"
#include "SyncServerTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace TolvanCore {
namespace {

using Platform::CloudErrorCode;
using Platform::CloudFault;
using Platform::CloudOperation;

using Machine = SyncMachine;

// Where a run of A's is when A is killed: the fault ends the run there.
struct KillRow {
    std::string name;
    std::optional<CloudFault> fault;
    friend void PrintTo(const KillRow& row, std::ostream* out) { *out << row.name; }
};

class SyncKillTest : public SyncServerTest<std::tuple<Backend, KillRow>> { };

// A is killed with saves of its own on disk whose tracking steps never ran
// (they waited behind the run it was killed in): new items, a title and a
// deletion. Once A starts again, B ends with exactly what A holds.
TEST_P(SyncKillTest, SavesMadeBeforeTheKillReachTheOtherSide)
{
    Machine a(*server);
    Machine b(*server);
    const QByteArray titled = Machine::contentOf(a.copy("titled before the kill"));
    const QByteArray deleted = Machine::contentOf(a.copy("deleted before the kill"));
    a.copy("kept");
    a.save();
    settle(a, b);

    if (row().fault)
        a.cloud->faults().addFault(*row().fault);
    a.copy("sent in the run A is killed in");
    a.save();

    // From here on nothing tracks A's saves, as after a kill.
    a.manager.reset();
    for (int index = 0; index < 5; ++index)
        a.copy(QString("saved before the kill %1").arg(index));
    a.find(titled)->setTitle(QString("title"));
    a.view().deleteObject(*a.find(deleted));
    ASSERT_TRUE(a.view().save());
    a.restart();

    settle(a, b);
    EXPECT_EQ(b.all<TextSnippet>("TextSnippet").size(), 8u);
    ASSERT_NE(b.find(titled), nullptr);
    EXPECT_EQ(b.find(titled)->title(), QString("title"));
    EXPECT_EQ(b.find(deleted), nullptr);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, SyncKillTest,
    rowsOnEveryServer(std::vector<KillRow> {
        KillRow { "BeforeTheTrackingStep", std::nullopt },
        KillRow { "DuringTheUploadBeforeTheServerWrote",
            fault(CloudFault::Kind::RequestError, CloudOperation::ModifyRecords, CloudErrorCode::NetworkFailure) },
        KillRow { "DuringTheUploadAfterTheServerWrote",
            fault(CloudFault::Kind::CommittedReplyLost, CloudOperation::ModifyRecords) },
        KillRow { "AfterTheUpload",
            fault(CloudFault::Kind::RequestError, CloudOperation::FetchZoneChanges, CloudErrorCode::NetworkFailure) } }),
    rowOnServerName<KillRow>);

} // namespace
} // namespace TolvanCore
