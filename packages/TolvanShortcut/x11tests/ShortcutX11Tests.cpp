/*
 * Sends real key presses to an X server through xdotool and checks which shortcut actions run and
 * which grabs the server refuses. The fixture resolves the monitor in a fresh container scope and
 * registers a sentinel shortcut before a test body adds its own. After pressing keys, a body waits
 * for the sentinel's count to rise and only then reads its counters. A second X client plays the
 * other application: it reads the modifier state and tries to grab the same combination.
 */
#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/Shortcut.h>

#include "CapturingLogSink.h"
#include "MainLoop.h"
#include "X11TestClient.h"

#include <Platform/MainThread.h>

#include <QKeyEvent>
#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace TolvanShortcut {
namespace {

// Xvfb's keymap is evdev: the key at the "v" position is keycode 55.
constexpr xcb_keycode_t kVKeycode = 55;
constexpr std::uint16_t kNumLockMask = XCB_MOD_MASK_2;

// Key code 9 is the V key in the shortcut's own numbering, distinct from X keycode 55. Command
// answers to the Control key here, which is why the tests press ctrl+shift+v.
const Shortcut kShiftCommandV(9, ModifierFlags::kShift | ModifierFlags::kCommand);
const Shortcut kSentinel(111, ModifierFlags::kShift | ModifierFlags::kCommand); // ctrl+shift+F12

using x11test::OtherClient;
using x11test::xdotool;

// Each test runs against the real registrations inside a container scope of
// its own, so the hot-key center (and every grab) goes when the test ends.
class ShortcutX11Test : public testing::Test {
protected:
    template<typename Body>
    void withMonitor(Body&& body)
    {
        TolvanDI::DI::withMocks([&] {
            auto monitor = TolvanDI::DI::resolve(globalShortcutMonitor);
            // A failed ASSERT returns from this lambda only: the body is skipped, but the test
            // function carries on after withMonitor.
            ASSERT_TRUE(monitor->registerShortcut(kSentinel, [this] { ++m_sentinelCount; }));
            body(*monitor);
        });
    }

    // The sentinel's press follows the keys on the same connection, so once
    // its action ran, every action of the keys has run too.
    void pressAndSettle(const QStringList& xdotoolArguments)
    {
        // Read before any key goes out, so the wait below is for exactly one more sentinel press,
        // for example from 0 to 1.
        const int sentinels = m_sentinelCount;
        ASSERT_TRUE(xdotool(xdotoolArguments));
        ASSERT_TRUE(xdotool({ "key", "ctrl+shift+F12" }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return m_sentinelCount == sentinels + 1; }));
    }

    void TearDown() override
    {
        // Num Lock is server state and outlives a test. The key toggles it, so it is pressed only
        // when the lock is on; otherwise this would switch it on.
        OtherClient probe;
        if (probe.modifierState() & kNumLockMask)
            xdotool({ "key", "Num_Lock" });
    }

    int m_sentinelCount { 0 };
};

TEST_F(ShortcutX11Test, ARegisteredShortcutRunsItsActionOnceOnTheMainQueue)
{
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        int runs = 0;
        bool onMainThread = false;
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [&] {
            ++runs;
            onMainThread = Platform::isMainThread();
        }));

        pressAndSettle({ "key", "ctrl+shift+v" });

        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(onMainThread);
    });
}

TEST_F(ShortcutX11Test, ItAlsoRunsWithNumLockOn)
{
    // X matches a grab's modifiers exactly, and Num Lock adds Mod2 to each press, so a grab for
    // Control+Shift alone would miss it. The sentinel must fire in this state too, or
    // pressAndSettle times out.
    ASSERT_TRUE(xdotool({ "key", "Num_Lock" }));
    ASSERT_TRUE(OtherClient().modifierState() & kNumLockMask);
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        int runs = 0;
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [&] { ++runs; }));

        pressAndSettle({ "key", "ctrl+shift+v" });

        EXPECT_EQ(runs, 1);
    });
}

TEST_F(ShortcutX11Test, ReRegisteringReplaces)
{
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        int first = 0;
        int second = 0;
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [&] { ++first; }));
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [&] { ++second; }));

        pressAndSettle({ "key", "ctrl+shift+v" });

        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 1);
    });
}

TEST_F(ShortcutX11Test, UnregisteringRemoves)
{
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        int runs = 0;
        ASSERT_TRUE(monitor.registerShortcut(kShiftCommandV, [&] { ++runs; }));
        // Caps Lock is added on top of the registered modifiers, so the shortcut is found only if
        // that flag is disregarded.
        monitor.unregister(Shortcut(9, kShiftCommandV.internalModifiers | ModifierFlags::kCapsLock));

        pressAndSettle({ "key", "ctrl+shift+v" });

        EXPECT_EQ(runs, 0);
        // The server refuses a combination another client still holds, so a result of 0 shows that
        // the monitor's grab is gone too, not just its action.
        EXPECT_EQ(OtherClient().grab(kVKeycode, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    });
}

TEST_F(ShortcutX11Test, AClashWithAnotherClientsGrabIsReported)
{
    OtherClient other;
    // Grabbed before the monitor exists, so the monitor is the one refused. The sentinel uses
    // another key and still registers.
    ASSERT_EQ(other.grab(kVKeycode, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    Platform::CapturingLogSink log;
    withMonitor([&](GlobalShortcutMonitor& monitor) {
        const auto status = monitor.registerShortcut(kShiftCommandV, [] {});

        ASSERT_TRUE(status.isError());
        EXPECT_TRUE(hasCode(status.error(), Platform::HotKeyErrorCode::Taken)) << status.error().description();
        const auto validator = TolvanDI::DI::resolve(shortcutValidator);
        const auto taken = validator->isTakenBySystem(kShiftCommandV.keyCode, kShiftCommandV.modifierFlags());
        ASSERT_TRUE(taken.has_value());
        EXPECT_TRUE(taken->errorDescription.startsWith("This combination cannot be used"));
    });
    EXPECT_TRUE(log.contains("Could not register the global shortcut key code 9 with modifiers 1179648: "
                             "Another application already uses this key combination"));
}

TEST_F(ShortcutX11Test, NamesAndReadsKeysThroughTheServersKeymap)
{
    TolvanDI::DI::withMocks([] {
        EXPECT_EQ(kShiftCommandV.description(), QString::fromUtf16(u"\u21E7\u2318V"));
        EXPECT_EQ(Shortcut(30, ModifierFlags::kCommand).keyEquivalent(), "]");
        // The native values imitate an X event: scan code 55, and modifier state 0x5, which is
        // Shift (1) plus Control (4).
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, kVKeycode, 'V', 0x5);
        EXPECT_EQ(Shortcut::fromKeyEvent(event), kShiftCommandV);
    });
}

} // namespace
} // namespace TolvanShortcut
