#include <Platform/KeyEventsError.h>
#include <Platform/KeyEventsImpl.h>

#include <FakeClock.h>
#include <MainLoop.h>
#include <ManualScheduler.h>
#include <X11TestDisplay.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace Platform {
namespace {

constexpr std::uint32_t kKeysymV = 0x76;
constexpr std::uint32_t kKeysymQ = 0x71;
constexpr std::uint8_t kUsVKeycode = 55; // evdev <AB04>

struct ReceivedKey {
    quint32 keycode { 0 };
    quint32 keysym { 0 };
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// A focused window that notes every key press other than the modifier keys.
class KeyRecordingWindow final : public QWidget {
public:
    std::vector<ReceivedKey> presses;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return;
        default:
            presses.push_back(
                { event->nativeScanCode(), event->nativeVirtualKey(), event->modifiers(), event->text() });
        }
    }
};

// The core mapping of one keycode, read on a connection of the test's own.
std::vector<std::uint32_t> keysymsOf(std::uint8_t keycode)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::vector<std::uint32_t> keysyms;
    const auto cookie = xcb_get_keyboard_mapping(connection, keycode, 1);
    if (auto* reply = xcb_get_keyboard_mapping_reply(connection, cookie, nullptr)) {
        const xcb_keysym_t* begin = xcb_get_keyboard_mapping_keysyms(reply);
        keysyms.assign(begin, begin + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }
    xcb_disconnect(connection);
    return keysyms;
}

bool isUnbound(std::uint8_t keycode)
{
    const auto keysyms = keysymsOf(keycode);
    return !keysyms.empty() && std::all_of(keysyms.begin(), keysyms.end(), [](std::uint32_t keysym) { return keysym == 0; });
}

// Another program's binding of a keycode.
void bind(std::uint8_t keycode, std::uint32_t keysym)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_keysym_t keysyms[] = { keysym, keysym };
    std::free(xcb_request_check(connection, xcb_change_keyboard_mapping_checked(connection, 1, keycode, 2, keysyms)));
    xcb_disconnect(connection);
}

// Shows the window and waits until it has the keyboard focus.
bool bringToFront(QWidget& window)
{
    window.show();
    return waitForKeyboardFocus(*window.windowHandle());
}

// One window for the whole run: closing a focused window between tests
// makes the window manager move the focus about while the next test types.
KeyRecordingWindow* g_window = nullptr;

class SharedWindowEnvironment final : public testing::Environment {
public:
    void SetUp() override
    {
        g_window = new KeyRecordingWindow;
        g_window->resize(200, 100);
    }
    void TearDown() override
    {
        delete g_window;
        g_window = nullptr;
    }
};

[[maybe_unused]] testing::Environment* const kSharedWindowEnvironment
    = testing::AddGlobalTestEnvironment(new SharedWindowEnvironment);

class KeyEventsX11Fixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setKeyboardLayout("us"));
        m_window.presses.clear();
        ASSERT_TRUE(bringToFront(m_window)) << "the test window gets the focus";
    }

    // Waits until the window has `count` presses.
    bool receive(std::size_t count)
    {
        return runMainLoopUntil([&] { return m_window.presses.size() >= count; });
    }

    FakeClock m_clock;
    ManualScheduler m_scheduler { m_clock };
    KeyRecordingWindow& m_window = *g_window;
};

TEST_F(KeyEventsX11Fixture, XvfbTakesPostedEvents)
{
    KeyEventsImpl keyEvents(m_scheduler);
    EXPECT_TRUE(keyEvents.canPostEvents());
}

struct PostCase {
    const char* name;
    const char* layout;
    const char* variant;
    char32_t character;
    KeyModifiers modifiers;
    // Nothing: a spare keycode, bound for the keystroke.
    std::optional<std::uint8_t> keycode;
    quint32 keysym;
    Qt::KeyboardModifiers qtModifiers;
    const char16_t* text;
};

void PrintTo(const PostCase& row, std::ostream* out) { *out << row.name; }

class KeyEventsX11Test : public KeyEventsX11Fixture, public testing::WithParamInterface<PostCase> {};

TEST_P(KeyEventsX11Test, WindowReceivesTheKeyThatTypesTheCharacter)
{
    const PostCase& row = GetParam();
    ASSERT_TRUE(setKeyboardLayout(row.layout, row.variant));
    KeyEventsImpl keyEvents(m_scheduler);

    ASSERT_TRUE(keyEvents.postKeystroke(row.character, row.modifiers, UnmappedCharacter::BindSpareKeycode));

    ASSERT_TRUE(receive(1));
    ASSERT_EQ(m_window.presses.size(), 1u);
    const ReceivedKey& key = m_window.presses[0];
    if (row.keycode) {
        EXPECT_EQ(key.keycode, *row.keycode);
    } else {
        EXPECT_NE(key.keycode, kUsVKeycode) << "the layout's own key there types something else";
        EXPECT_EQ(keysymsOf(static_cast<std::uint8_t>(key.keycode)).at(0), row.keysym) << "bound while held";
        m_scheduler.advance(KeyEventsImpl::kSpareKeycodeHoldTime);
        EXPECT_TRUE(isUnbound(static_cast<std::uint8_t>(key.keycode))) << "restored after the hold time";
    }
    EXPECT_EQ(key.keysym, row.keysym);
    EXPECT_EQ(key.modifiers, row.qtModifiers);
    if (row.text != nullptr) {
        EXPECT_EQ(key.text, QString::fromUtf16(row.text));
    }
}

const PostCase kPosts[] = {
    { "us_control_v", "us", "", U'v', KeyModifiers::Control, 55, kKeysymV, Qt::ControlModifier, nullptr },
    { "dvorak_control_v", "us", "dvorak", U'v', KeyModifiers::Control, 60, kKeysymV, Qt::ControlModifier, nullptr },
    { "russian_control_v_on_spare_keycode", "ru", "", U'v', KeyModifiers::Control, std::nullopt, kKeysymV,
        Qt::ControlModifier, nullptr },
    { "us_capital_v_with_shift", "us", "", U'V', KeyModifiers::None, 55, 0x56, Qt::ShiftModifier, u"V" },
    { "russian_em_on_its_own_key", "ru", "", U'\u043c', KeyModifiers::None, 55, 0x6cd, Qt::NoModifier, u"\u043c" },
    { "russian_v_typed_on_spare_keycode", "ru", "", U'v', KeyModifiers::None, std::nullopt, kKeysymV, Qt::NoModifier,
        u"v" },
};
INSTANTIATE_TEST_SUITE_P(Cases, KeyEventsX11Test, testing::ValuesIn(kPosts),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(KeyEventsX11Fixture, UnmappedCharacterWithoutBindingIsReportedAndNothingIsPosted)
{
    ASSERT_TRUE(setKeyboardLayout("ru"));
    KeyEventsImpl keyEvents(m_scheduler);

    Status posted = keyEvents.postKeystroke(U'c', KeyModifiers::Control, UnmappedCharacter::Fail);

    ASSERT_FALSE(posted);
    EXPECT_TRUE(hasCode(posted.error(), KeyEventsErrorCode::NoKeyForCharacter));
    EXPECT_EQ(posted.error().message, "No key types U+0063 in the current keyboard layout");
    // A key that is there marks the end: nothing may arrive before it.
    ASSERT_TRUE(keyEvents.postKeystroke(U'1', KeyModifiers::None, UnmappedCharacter::Fail));
    ASSERT_TRUE(receive(1));
    ASSERT_EQ(m_window.presses.size(), 1u);
    EXPECT_EQ(m_window.presses[0].text, "1");
    EXPECT_EQ(m_window.presses[0].modifiers, Qt::NoModifier) << "no Control was left down";
}

TEST_F(KeyEventsX11Fixture, SpareKeycodeIsReusedWhileHeldAndRestoredAfterTheLastUse)
{
    ASSERT_TRUE(setKeyboardLayout("ru"));
    KeyEventsImpl keyEvents(m_scheduler);

    ASSERT_TRUE(keyEvents.postKeystroke(U'v', KeyModifiers::None, UnmappedCharacter::BindSpareKeycode));
    ASSERT_TRUE(receive(1));
    const auto spare = static_cast<std::uint8_t>(m_window.presses[0].keycode);
    m_scheduler.advance(KeyEventsImpl::kSpareKeycodeHoldTime * 0.5);
    ASSERT_TRUE(keyEvents.postKeystroke(U'v', KeyModifiers::None, UnmappedCharacter::BindSpareKeycode));
    ASSERT_TRUE(receive(2));
    EXPECT_EQ(m_window.presses[1].keycode, spare) << "the held binding is found, not a second keycode bound";

    // The hold counts from the second keystroke.
    m_scheduler.advance(KeyEventsImpl::kSpareKeycodeHoldTime * 0.75);
    EXPECT_FALSE(isUnbound(spare));
    m_scheduler.advance(KeyEventsImpl::kSpareKeycodeHoldTime * 0.5);
    EXPECT_TRUE(isUnbound(spare));
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u);
}

TEST_F(KeyEventsX11Fixture, TwoUnmappedCharactersGetTwoKeycodesAndBothAreRestored)
{
    ASSERT_TRUE(setKeyboardLayout("ru"));
    KeyEventsImpl keyEvents(m_scheduler);

    ASSERT_TRUE(keyEvents.postKeystroke(U'c', KeyModifiers::None, UnmappedCharacter::BindSpareKeycode));
    ASSERT_TRUE(keyEvents.postKeystroke(U'v', KeyModifiers::None, UnmappedCharacter::BindSpareKeycode));
    ASSERT_TRUE(receive(2));
    EXPECT_EQ(m_window.presses[0].text, "c");
    EXPECT_EQ(m_window.presses[1].text, "v");
    const auto first = static_cast<std::uint8_t>(m_window.presses[0].keycode);
    const auto second = static_cast<std::uint8_t>(m_window.presses[1].keycode);
    EXPECT_NE(first, second) << "rebinding a keycode the application may not have read yet would change its key";

    m_scheduler.advance(KeyEventsImpl::kSpareKeycodeHoldTime);
    EXPECT_TRUE(isUnbound(first));
    EXPECT_TRUE(isUnbound(second));
}

TEST_F(KeyEventsX11Fixture, RestoreLeavesAKeycodeThatAnotherProgramReboundAlone)
{
    ASSERT_TRUE(setKeyboardLayout("ru"));
    KeyEventsImpl keyEvents(m_scheduler);
    ASSERT_TRUE(keyEvents.postKeystroke(U'v', KeyModifiers::None, UnmappedCharacter::BindSpareKeycode));
    ASSERT_TRUE(receive(1));
    const auto spare = static_cast<std::uint8_t>(m_window.presses[0].keycode);

    bind(spare, kKeysymQ);
    m_scheduler.advance(KeyEventsImpl::kSpareKeycodeHoldTime);

    EXPECT_EQ(keysymsOf(spare).at(0), kKeysymQ);
    bind(spare, 0);
}

TEST_F(KeyEventsX11Fixture, DestructionRestoresTheSpareKeycodeAtOnce)
{
    ASSERT_TRUE(setKeyboardLayout("ru"));
    {
        KeyEventsImpl keyEvents(m_scheduler);
        ASSERT_TRUE(keyEvents.postKeystroke(U'v', KeyModifiers::None, UnmappedCharacter::BindSpareKeycode));
        ASSERT_TRUE(receive(1));
        EXPECT_FALSE(isUnbound(static_cast<std::uint8_t>(m_window.presses[0].keycode)));
    }
    EXPECT_TRUE(isUnbound(static_cast<std::uint8_t>(m_window.presses[0].keycode)));
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u);
}

// Super+Shift+C let go of in the order modifiers first: while its C is down
// the shortcut's grab holds, so the letter counts as held after the
// modifiers are up, and nothing does once it is up too.
TEST_F(KeyEventsX11Fixture, TellsTheShortcutsLetterFromItsModifiers)
{
    KeyEventsImpl keyEvents(m_scheduler);
    struct ReleaseAll {
        ~ReleaseAll() { (void)std::system("xdotool keyup shift+c"); }
    } releaseAll;
    const auto state = [&keyEvents](KeyModifiers modifiers, bool otherKey) {
        return runMainLoopUntil([&] {
            const auto held = keyEvents.heldModifiers();
            const auto other = keyEvents.isNonModifierKeyHeld();
            return held && other && *held == modifiers && *other == otherKey;
        });
    };

    ASSERT_EQ(std::system("xdotool keydown shift+c"), 0);
    // The window takes the press now, not in the next test.
    ASSERT_TRUE(receive(1));
    EXPECT_TRUE(state(KeyModifiers::Shift, true)) << "Shift and C down";
    ASSERT_EQ(std::system("xdotool keyup shift"), 0);
    EXPECT_TRUE(state(KeyModifiers::None, true)) << "C still down";
    ASSERT_EQ(std::system("xdotool keyup c"), 0);
    EXPECT_TRUE(state(KeyModifiers::None, false)) << "all up";
}

// The display connection and the spare-key bindings belong to the main
// thread in every build: a keystroke posted from another thread stops the
// process naming the function, before anything reaches the display.
TEST(KeyEventsImplDeathTest, PostingOffTheMainThreadStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeClock clock;
    ManualScheduler scheduler { clock };
    EXPECT_DEATH(
        {
            KeyEventsImpl keyEvents(scheduler);
            std::thread([&] {
                (void)keyEvents.postKeystroke(U'v', KeyModifiers::None, UnmappedCharacter::BindSpareKeycode);
            }).join();
        },
        "KeyEventsImpl::postKeystroke.* must be called on the main thread");
}

} // namespace
} // namespace Platform
