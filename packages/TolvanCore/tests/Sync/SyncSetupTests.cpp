#include <CapturingLogSink.h>

#include "MainLoop.h"
#include "SyncServerTest.h"

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using Platform::CloudFault;

class SyncSetupTest : public SyncServerTest<Backend> { };

// A newer request stops the run it finds setting up the zone. Nothing has
// failed: the newer run sets up in its place, so the log holds no error,
// on any server, whatever its answer to the stopped request.
TEST_P(SyncSetupTest, ASetupStoppedByANewerRequestIsNoError)
{
    SyncMachine machine(*server);
    CloudFault slow;
    slow.kind = CloudFault::Kind::Delay;
    slow.operation = Platform::CloudOperation::ModifyZones;
    slow.delay = std::chrono::seconds(20);
    machine.cloud->faults().addFault(slow);
    Platform::CapturingLogSink sink;

    machine.manager->sync();
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return machine.cloud->faults().callCount() > 0; }));
    EXPECT_TRUE(machine.sync());

    for (const auto& entry : sink.entries())
        EXPECT_NE(entry.type, Platform::LogType::Fault) << entry.category << ": " << entry.message;
    EXPECT_TRUE(std::holds_alternative<SyncManager::Status::Synced>(machine.manager->status().state));
    machine.copy("after the setup");
    machine.save();
    SyncMachine other(*server);
    EXPECT_TRUE(other.sync());
    EXPECT_EQ(other.dump(), machine.dump());
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncSetupTest, testing::ValuesIn(Platform::CloudTesting::kBackends),
    Platform::CloudTesting::backendName);

} // namespace
} // namespace TolvanCore
