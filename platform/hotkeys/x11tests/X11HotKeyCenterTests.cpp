#include <Platform/HotKeyCenter.h>
#include <Platform/MainThread.h>

#include "MainLoop.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <ostream>
#include <string>

namespace Platform {
namespace {

// Xvfb's keymap is evdev: the key at the "v" position is keycode 55.
constexpr xcb_keycode_t kVKeycode = 55;
constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t kNumLockMask = XCB_MOD_MASK_2;

constexpr HotKey kShiftCommandV { 9, HotKey::kShift | HotKey::kCommand };
// Function keys sit at the same place in every layout.
constexpr HotKey kSentinel { 111, HotKey::kShift | HotKey::kCommand }; // ctrl+shift+F12

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool xdotool(const QStringList& arguments) { return runTool("xdotool", arguments); }

// Another X client, as a desktop's own shortcut daemon would be.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool isConnected() const { return !xcb_connection_has_error(m_connection); }

    // Answers the X error code, 0 when the grab holds.
    int grab(xcb_keycode_t key, std::uint16_t modifiers)
    {
        const auto root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        auto* error = xcb_request_check(m_connection,
            xcb_grab_key_checked(m_connection, 0, root, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }

    std::uint16_t modifierState()
    {
        const auto root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        auto* reply = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root), nullptr);
        const std::uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

    // A window of this client's own that reports its key presses: mapped
    // past the window manager (override-redirect), so focusing it is this
    // client's affair alone.
    xcb_window_t makeKeyWindow()
    {
        const auto root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = { 1, XCB_EVENT_MASK_KEY_PRESS };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 50, 50, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, window);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return window;
    }

    // Returns once the window manager has handled everything sent to it
    // before, and what its own requests made the server send it back (a
    // focus it moved as a window of an earlier test went, say): it answers a
    // frame-extents request, in order, by writing the property.
    bool roundTripThroughWindowManager()
    {
        const auto root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS");
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        for (int pass = 0; pass < 2; ++pass) {
            const xcb_window_t probe = xcb_generate_id(m_connection);
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_client_message_event_t message {};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = probe;
            message.type = request;
            xcb_send_event(m_connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
            const bool answered = runMainLoopUntil([&] {
                auto* reply = xcb_get_property_reply(m_connection,
                    xcb_get_property(m_connection, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
                const bool written = reply && xcb_get_property_value_length(reply) == 16;
                std::free(reply);
                return written;
            });
            xcb_destroy_window(m_connection, probe);
            if (!answered)
                return false;
        }
        return true;
    }

    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The window of the first press of the key this client has been sent,
    // once there is one; presses of other keys are passed over.
    std::optional<xcb_window_t> windowThatGot(xcb_keycode_t key)
    {
        while (auto* event = xcb_poll_for_event(m_connection)) {
            const bool isPress = (event->response_type & 0x7f) == XCB_KEY_PRESS;
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            if (isPress && press->detail == key)
                m_got = press->event;
            std::free(event);
        }
        return m_got;
    }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
        std::free(reply);
        return found;
    }

    // Locks the keyboard group, as a layout switcher does.
    bool lockGroup(std::uint8_t group)
    {
        auto* version = xcb_xkb_use_extension_reply(m_connection, xcb_xkb_use_extension(m_connection, 1, 0), nullptr);
        const bool supported = version && version->supported;
        std::free(version);
        if (!supported)
            return false;
        auto* error = xcb_request_check(m_connection,
            xcb_xkb_latch_lock_state_checked(m_connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* m_connection;
    std::optional<xcb_window_t> m_got;
};

class X11HotKeyCenterTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto center = makeX11HotKeyCenter();
        ASSERT_TRUE(center.hasValue()) << center.error().message;
        m_center = std::move(center.value());
        ASSERT_TRUE(m_center->registerHotKey(kSentinel, [this] { ++m_sentinelCount; }));
    }

    void TearDown() override
    {
        m_center.reset();
        OtherClient probe;
        const auto state = probe.modifierState();
        if (state & XCB_MOD_MASK_LOCK)
            xdotool({ "key", "Caps_Lock" });
        if (state & kNumLockMask)
            xdotool({ "key", "Num_Lock" });
    }

    // Sends the keys, then the sentinel, and waits for the sentinel's action:
    // the server sends the events of both in order on one connection, so
    // every action of the keys has run by then.
    void pressAndSettle(const QStringList& xdotoolArguments)
    {
        const int sentinels = m_sentinelCount;
        ASSERT_TRUE(xdotool(xdotoolArguments));
        ASSERT_TRUE(xdotool({ "key", "ctrl+shift+F12" }));
        ASSERT_TRUE(runMainLoopUntil([&] { return m_sentinelCount == sentinels + 1; }));
    }

    std::unique_ptr<HotKeyCenter> m_center;
    int m_sentinelCount { 0 };
};

struct LockCase {
    const char* name;
    QStringList lockKeys;
    std::uint16_t expectedState;
};

void PrintTo(const LockCase& row, std::ostream* out) { *out << row.name; }

class X11HotKeyCenterLockTest : public X11HotKeyCenterTest, public testing::WithParamInterface<LockCase> {};

TEST_P(X11HotKeyCenterLockTest, PressRunsTheActionOnceOnTheMainQueue)
{
    for (const auto& key : GetParam().lockKeys)
        ASSERT_TRUE(xdotool({ "key", key }));
    OtherClient probe;
    ASSERT_EQ(probe.modifierState() & (XCB_MOD_MASK_LOCK | kNumLockMask), GetParam().expectedState);

    int runs = 0;
    bool ranOnMainThread = false;
    bool ranInsideRegister = false;
    bool registering = true;
    ASSERT_TRUE(m_center->registerHotKey(kShiftCommandV, [&] {
        ++runs;
        ranOnMainThread = isMainThread();
        ranInsideRegister = registering;
    }));
    registering = false;

    pressAndSettle({ "key", "ctrl+shift+v" });

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ranOnMainThread);
    EXPECT_FALSE(ranInsideRegister);
}

INSTANTIATE_TEST_SUITE_P(Locks, X11HotKeyCenterLockTest,
    testing::Values(LockCase { "no_locks", {}, 0 }, LockCase { "num_lock", { "Num_Lock" }, kNumLockMask },
        LockCase { "caps_lock", { "Caps_Lock" }, XCB_MOD_MASK_LOCK },
        LockCase { "both_locks", { "Num_Lock", "Caps_Lock" }, XCB_MOD_MASK_LOCK | kNumLockMask }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(X11HotKeyCenterTest, OtherModifiersDoNotRunTheAction)
{
    int runs = 0;
    ASSERT_TRUE(m_center->registerHotKey(kShiftCommandV, [&] { ++runs; }));

    pressAndSettle({ "key", "ctrl+v", "ctrl+shift+alt+v", "super+shift+v" });

    EXPECT_EQ(runs, 0);
}

TEST_F(X11HotKeyCenterTest, ModifiersMapToTheirX11Counterparts)
{
    int runs = 0;
    const HotKey allFour { 9, HotKey::kShift | HotKey::kControl | HotKey::kOption | HotKey::kCommand };
    ASSERT_TRUE(m_center->registerHotKey(allFour, [&] { ++runs; }));

    pressAndSettle({ "key", "ctrl+shift+alt+super+v" });

    EXPECT_EQ(runs, 1);
}

TEST_F(X11HotKeyCenterTest, AHeldKeyRunsTheActionOnce)
{
    int runs = 0;
    ASSERT_TRUE(m_center->registerHotKey(kShiftCommandV, [&] { ++runs; }));

    // Holding the keys past the server's auto-repeat delay (660 ms) is the
    // stimulus here, not a wait for a result: the server repeats the press
    // some twenty times meanwhile.
    pressAndSettle({ "keydown", "ctrl+shift+v", "sleep", "1.5", "keyup", "ctrl+shift+v" });

    EXPECT_EQ(runs, 1);
}

TEST_F(X11HotKeyCenterTest, ReRegisteringReplacesTheAction)
{
    int firstRuns = 0;
    int secondRuns = 0;
    ASSERT_TRUE(m_center->registerHotKey(kShiftCommandV, [&] { ++firstRuns; }));
    // Caps Lock in the flags does not make another identity.
    ASSERT_TRUE(m_center->registerHotKey({ 9, kShiftCommandV.modifierFlags | 0x10000 }, [&] { ++secondRuns; }));

    pressAndSettle({ "key", "ctrl+shift+v" });

    EXPECT_EQ(firstRuns, 0);
    EXPECT_EQ(secondRuns, 1);
}

TEST_F(X11HotKeyCenterTest, UnregisteringRemovesTheGrab)
{
    int runs = 0;
    ASSERT_TRUE(m_center->registerHotKey({ 9, kShiftCommandV.modifierFlags | 0x10000 }, [&] { ++runs; }));
    m_center->unregisterHotKey(kShiftCommandV);

    pressAndSettle({ "key", "ctrl+shift+v" });

    EXPECT_EQ(runs, 0);
    OtherClient other;
    EXPECT_EQ(other.grab(kVKeycode, kCtrlShift), 0);
    EXPECT_EQ(other.grab(kVKeycode, kCtrlShift | kNumLockMask), 0);
}

TEST_F(X11HotKeyCenterTest, UnregisteringAnUnknownHotKeyChangesNothing)
{
    int runs = 0;
    ASSERT_TRUE(m_center->registerHotKey(kShiftCommandV, [&] { ++runs; }));
    m_center->unregisterHotKey({ 9, HotKey::kCommand });

    pressAndSettle({ "key", "ctrl+shift+v" });

    EXPECT_EQ(runs, 1);
}

TEST_F(X11HotKeyCenterTest, AClashWithAnotherClientIsReportedAndTakesNothing)
{
    OtherClient other;
    ASSERT_TRUE(other.isConnected());
    ASSERT_EQ(other.grab(kVKeycode, kCtrlShift), 0);

    int runs = 0;
    const auto status = m_center->registerHotKey(kShiftCommandV, [&] { ++runs; });

    ASSERT_TRUE(status.isError());
    EXPECT_TRUE(hasCode(status.error(), HotKeyErrorCode::Taken)) << status.error().description();
    EXPECT_TRUE(m_center->isTakenByAnotherClient(kShiftCommandV));
    // The lock combinations the other client left free were released again.
    OtherClient third;
    EXPECT_EQ(third.grab(kVKeycode, kCtrlShift | kNumLockMask), 0);
    EXPECT_EQ(third.grab(kVKeycode, kCtrlShift | XCB_MOD_MASK_LOCK), 0);
}

TEST_F(X11HotKeyCenterTest, AClashLeavesTheEarlierRegistrationInPlace)
{
    int runs = 0;
    const HotKey commandV { 9, HotKey::kCommand };
    ASSERT_TRUE(m_center->registerHotKey(commandV, [&] { ++runs; }));
    OtherClient other;
    EXPECT_NE(other.grab(kVKeycode, XCB_MOD_MASK_CONTROL), 0);

    pressAndSettle({ "key", "ctrl+v" });

    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(m_center->isTakenByAnotherClient(commandV));
}

TEST_F(X11HotKeyCenterTest, ProbingLeavesTheKeyFree)
{
    EXPECT_FALSE(m_center->isTakenByAnotherClient(kShiftCommandV));

    OtherClient other;
    EXPECT_EQ(other.grab(kVKeycode, kCtrlShift), 0);
    EXPECT_TRUE(m_center->isTakenByAnotherClient(kShiftCommandV));
}

TEST_F(X11HotKeyCenterTest, FollowsKeymapChanges)
{
    EXPECT_EQ(m_center->keyCharacters(9), "v");
    EXPECT_EQ(m_center->keyCode(kVKeycode), 9);
    int runs = 0;
    ASSERT_TRUE(m_center->registerHotKey(kShiftCommandV, [&] { ++runs; }));

    ASSERT_TRUE(runTool("setxkbmap", { "-layout", "us", "-variant", "dvorak" }));
    const bool followed = runMainLoopUntil([&] { return m_center->keyCharacters(9) == "k"; });
    // Under Dvorak the "v" position types "k"; the grab stays on the position.
    pressAndSettle({ "key", "ctrl+shift+k" });
    ASSERT_TRUE(runTool("setxkbmap", { "-layout", "us" }));

    EXPECT_TRUE(followed);
    EXPECT_EQ(runs, 1);
}

TEST_F(X11HotKeyCenterTest, NamesKeysInTheLockedGroup)
{
    ASSERT_TRUE(runTool("setxkbmap", { "-layout", "de,us" }));
    const bool german = runMainLoopUntil([&] { return m_center->keyCharacters(16) == "z"; });
    OtherClient switcher;
    ASSERT_TRUE(switcher.lockGroup(1));
    const bool us = runMainLoopUntil([&] { return m_center->keyCharacters(16) == "y"; });
    ASSERT_TRUE(switcher.lockGroup(0));
    ASSERT_TRUE(runTool("setxkbmap", { "-layout", "us" }));

    EXPECT_TRUE(german);
    EXPECT_TRUE(us);
}

// Xvfb's evdev keycode of the "a" key.
constexpr xcb_keycode_t kAKeycode = 38;

// The typing window the user works in, and the window a hot key opens.
class X11HotKeyCenterTypeAheadTest : public X11HotKeyCenterTest {
protected:
    void SetUp() override
    {
        X11HotKeyCenterTest::SetUp();
        ASSERT_TRUE(m_windows.isConnected());
        m_typing = m_windows.makeKeyWindow();
        m_opened = m_windows.makeKeyWindow();
        // The window manager moves the focus on its own when the focused
        // window goes (an earlier test's): once it is done, the focus stays.
        ASSERT_TRUE(m_windows.roundTripThroughWindowManager());
        m_windows.focus(m_typing);
    }

    OtherClient m_windows;
    xcb_window_t m_typing { XCB_WINDOW_NONE };
    xcb_window_t m_opened { XCB_WINDOW_NONE };
};

// How the action of a holding hot key opens its window and lets the held
// keys go on.
enum class Opening {
    // Focuses the window, then lets them go.
    FocusThenRelease,
    // Asks for them to go once the window has the focus, which comes after.
    ReleaseOnFocusThenFocus,
    // Asks once the window has the focus already.
    FocusThenReleaseOnFocus,
};

struct TypeAheadCase {
    const char* name;
    Opening opening;
};

void PrintTo(const TypeAheadCase& row, std::ostream* out) { *out << row.name; }

class X11HotKeyCenterTypeAheadOpeningTest
    : public X11HotKeyCenterTypeAheadTest
    , public testing::WithParamInterface<TypeAheadCase> {};

// A key typed right after the hot key, in one breath, is in the server
// before the action can move the focus: held, it reaches the window the
// action focuses, and not before that window has the focus.
TEST_P(X11HotKeyCenterTypeAheadOpeningTest, KeysTypedAfterAHoldingHotKeyReachTheWindowItsActionOpens)
{
    int runs = 0;
    ASSERT_TRUE(m_center->registerHotKey(kShiftCommandV, [&] {
        ++runs;
        switch (GetParam().opening) {
        case Opening::FocusThenRelease:
            m_windows.focus(m_opened);
            m_center->releaseTypeAhead();
            break;
        case Opening::ReleaseOnFocusThenFocus:
            m_center->releaseTypeAheadOnFocus(m_opened);
            m_windows.focus(m_opened);
            break;
        case Opening::FocusThenReleaseOnFocus:
            m_windows.focus(m_opened);
            m_center->releaseTypeAheadOnFocus(m_opened);
            break;
        }
    }, TypeAhead::Hold));

    ASSERT_TRUE(xdotool({ "key", "ctrl+shift+v", "a" }));

    EXPECT_TRUE(runMainLoopUntil([&] { return m_windows.windowThatGot(kAKeycode).has_value(); }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_windows.windowThatGot(kAKeycode), m_opened);
}

INSTANTIATE_TEST_SUITE_P(Openings, X11HotKeyCenterTypeAheadOpeningTest,
    testing::Values(TypeAheadCase { "focus_then_release", Opening::FocusThenRelease },
        TypeAheadCase { "release_on_focus_then_focus", Opening::ReleaseOnFocusThenFocus },
        TypeAheadCase { "focus_then_release_on_focus", Opening::FocusThenReleaseOnFocus }),
    [](const auto& row) { return std::string(row.param.name); });

// The limit is kept by the center's own threads: an action that keeps the
// main thread busy (here until the key has arrived somewhere) neither keeps
// the keyboard nor loses the key, which goes to the window that has the
// keyboard.
TEST_F(X11HotKeyCenterTypeAheadTest, AHoldNobodyReleasesEndsAtTheLimitWhateverTheMainThreadDoes)
{
    std::optional<xcb_window_t> seenInsideAction;
    ASSERT_TRUE(m_center->registerHotKey(kShiftCommandV, [&] {
        for (int step = 0; step < 400 && !seenInsideAction; ++step) {
            seenInsideAction = m_windows.windowThatGot(kAKeycode);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }, TypeAhead::Hold));

    ASSERT_TRUE(xdotool({ "key", "ctrl+shift+v", "a" }));

    EXPECT_TRUE(runMainLoopUntil([&] { return seenInsideAction.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(seenInsideAction, m_typing);
    // The press after the thaw is an ordinary one again.
    int sentinels = m_sentinelCount;
    ASSERT_TRUE(xdotool({ "key", "ctrl+shift+F12" }));
    EXPECT_TRUE(runMainLoopUntil([&] { return m_sentinelCount == sentinels + 1; }));
}

// Grabs run over the main thread's connection in every build: a
// registration from another thread stops the process naming the function.
// The child runs afresh (not forked from a process whose other threads may
// hold locks), after this test's center has let its grabs go.
TEST_F(X11HotKeyCenterTest, RegisteringOffTheMainThreadStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    m_center.reset();
    EXPECT_DEATH(
        {
            auto center = makeX11HotKeyCenter();
            if (center)
                std::thread([&] { (void)(*center)->registerHotKey(kSentinel, [] {}); }).join();
        },
        "registerHotKey.* must be called on the main thread");
}

} // namespace
} // namespace Platform
