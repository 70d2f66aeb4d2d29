#include <TolvanShortcut/GlobalShortcutMonitorImpl.h>

#include "CapturingLogSink.h"
#include "FakeHotKeyCenter.h"
#include "MainLoop.h"
#include "ShortcutTestSupport.h"

#include <Platform/MainThread.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace TolvanShortcut {
namespace {

const Shortcut kShiftCommandV(9, ModifierFlags::kShift | ModifierFlags::kCommand);
const Shortcut kCommandV(9, ModifierFlags::kCommand);
const Shortcut kCommandVWithCapsLock(9, ModifierFlags::kCommand | ModifierFlags::kCapsLock);

Platform::HotKey hotKey(const Shortcut& shortcut) { return { shortcut.keyCode, shortcut.internalModifiers }; }

class GlobalShortcutMonitorTest : public testing::Test {
protected:
    // Runs the body with a monitor over the fake center.
    template<typename Body>
    void withMonitor(Body&& body)
    {
        withHotKeyCenter(m_center, [&] {
            GlobalShortcutMonitorImpl monitor;
            body(monitor);
        });
    }

    std::shared_ptr<Platform::FakeHotKeyCenter> m_center = std::make_shared<Platform::FakeHotKeyCenter>();
};

TEST_F(GlobalShortcutMonitorTest, APressRunsTheActionLaterOnTheMainQueue)
{
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        int runs = 0;
        bool onMainThread = false;
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [&] {
            ++runs;
            onMainThread = Platform::isMainThread();
        }));

        ASSERT_TRUE(m_center->press(hotKey(kShiftCommandV)));
        EXPECT_EQ(runs, 0);
        Platform::drainMainQueue();

        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(onMainThread);
    });
}

TEST_F(GlobalShortcutMonitorTest, RegisteringTwiceKeepsOneRegistrationWithTheLaterAction)
{
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        int first = 0;
        int second = 0;
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [&] { ++first; }));
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [&] { ++second; }));
        EXPECT_EQ(m_center->registrationCount(), 1u);

        m_center->press(hotKey(kShiftCommandV));
        Platform::drainMainQueue();
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 1);

        monitor.unregister(kShiftCommandV);
        EXPECT_EQ(m_center->registrationCount(), 0u);
    });
}

TEST_F(GlobalShortcutMonitorTest, CapsLockTakesNoPartInTheIdentity)
{
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        ASSERT_TRUE(monitor.registerShortcut(kCommandVWithCapsLock, [] {}));
        EXPECT_TRUE(m_center->isRegistered(hotKey(kCommandV)));

        monitor.unregister(kCommandV);
        EXPECT_FALSE(m_center->isRegistered(hotKey(kCommandVWithCapsLock)));
    });
}

TEST_F(GlobalShortcutMonitorTest, UnregisteringAnUnknownShortcutChangesNothing)
{
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [] {}));
        monitor.unregister(kCommandV);
        EXPECT_TRUE(m_center->isRegistered(hotKey(kShiftCommandV)));
    });
}

TEST_F(GlobalShortcutMonitorTest, AShortcutAnotherApplicationHoldsIsReportedAndLogged)
{
    Platform::CapturingLogSink log;
    m_center->holdElsewhere(hotKey(kShiftCommandV));
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        const auto status = monitor.registerShortcut(kShiftCommandV, [] {});

        ASSERT_TRUE(status.isError());
        EXPECT_TRUE(hasCode(status.error(), Platform::HotKeyErrorCode::Taken)) << status.error().description();
        EXPECT_FALSE(m_center->isRegistered(hotKey(kShiftCommandV)));
    });
    EXPECT_TRUE(log.contains("Could not register the global shortcut key code 9 with modifiers 1179648: "
                             "Another application already uses this key combination"));
}

TEST_F(GlobalShortcutMonitorTest, ARefusalIsKeptUntilTheIdentityHoldsOrIsUnregistered)
{
    m_center->holdElsewhere(hotKey(kShiftCommandV));
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        std::vector<Shortcut> changes;
        const auto subscription = monitor.refusalChanges().sink([&](const Shortcut& s) { changes.push_back(s); });
        EXPECT_FALSE(monitor.refusal(kShiftCommandV));

        (void)monitor.registerShortcut(kShiftCommandV, [] {});
        const auto refusal = monitor.refusal(kShiftCommandV);
        ASSERT_TRUE(refusal);
        EXPECT_TRUE(hasCode(*refusal, Platform::HotKeyErrorCode::Taken));
        // Asked by another flag set of the same identity, the answer is the same.
        const Shortcut withCapsLock(kShiftCommandV.keyCode, kShiftCommandV.internalModifiers | ModifierFlags::kCapsLock);
        EXPECT_TRUE(monitor.refusal(withCapsLock));
        EXPECT_FALSE(monitor.refusal(kCommandV));
        // Refused again for the same reason: nothing new to tell.
        (void)monitor.registerShortcut(withCapsLock, [] {});
        EXPECT_EQ(changes, std::vector<Shortcut> { kShiftCommandV });

        m_center->releaseElsewhere(hotKey(kShiftCommandV));
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [] {}));
        EXPECT_FALSE(monitor.refusal(kShiftCommandV));
        EXPECT_EQ(changes, (std::vector<Shortcut> { kShiftCommandV, kShiftCommandV }));

        // Refused once more, then given up by its caller.
        monitor.unregister(kShiftCommandV);
        m_center->holdElsewhere(hotKey(kShiftCommandV));
        (void)monitor.registerShortcut(kShiftCommandV, [] {});
        ASSERT_TRUE(monitor.refusal(kShiftCommandV));
        monitor.unregister(withCapsLock);
        EXPECT_FALSE(monitor.refusal(kShiftCommandV));
        EXPECT_EQ(changes.size(), 4u);
    });
}

TEST(GlobalShortcutMonitorWithoutDisplayTest, RegisteringIsReportedAndUnregisteringIsHarmless)
{
    Platform::CapturingLogSink log;
    withHotKeyCenter(nullptr, [&] {
        GlobalShortcutMonitorImpl monitor;
        const auto status = monitor.registerShortcut(kShiftCommandV, [] {});
        ASSERT_TRUE(status.isError());
        EXPECT_TRUE(hasCode(status.error(), Platform::HotKeyErrorCode::Unavailable)) << status.error().description();
        EXPECT_TRUE(monitor.refusal(kShiftCommandV));
        monitor.unregister(kShiftCommandV);
    });
    EXPECT_TRUE(log.contains("Could not register the global shortcut key code 9 with modifiers 1179648: "
                             "There is no X display for global shortcuts"));
}

TEST(GlobalShortcutMonitorRegistrationTest, EveryUserSharesOneMonitor)
{
    auto center = std::make_shared<Platform::FakeHotKeyCenter>();
    withHotKeyCenter(center, [&] {
        const auto monitor = TolvanDI::DI::resolve(globalShortcutMonitor);
        EXPECT_EQ(TolvanDI::DI::resolve(globalShortcutMonitor), monitor);
        ASSERT_TRUE(monitor->registerShortcut(kShiftCommandV, [] {}));
        EXPECT_TRUE(center->isRegistered(hotKey(kShiftCommandV)));
    });
}

} // namespace
} // namespace TolvanShortcut

namespace TolvanShortcut {
namespace {

using GlobalShortcutMonitorDeathTest = GlobalShortcutMonitorTest;

// The monitor's registrations belong to the main thread in every build.
TEST_F(GlobalShortcutMonitorDeathTest, RegisteringOffTheMainThreadStopsTheProcess)
{
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        EXPECT_DEATH(std::thread([&] { (void)monitor.registerShortcut(kCommandV, [] {}); }).join(),
            "registerShortcut.* must be called on the main thread");
    });
}

} // namespace
} // namespace TolvanShortcut
