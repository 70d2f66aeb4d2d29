#include <Platform/VirtualKeyboardKeyEvents.h>

#include <Platform/KeyEventsError.h>
#include <Platform/WaylandConnection.h>

#include "FakeCompositor.h"

#include <MainLoop.h>

#include <QByteArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

namespace Platform {
namespace {

// The keymap the session's layout compiles to, named by XKB_DEFAULT_LAYOUT.
class SessionKeyboardLayout {
public:
    explicit SessionKeyboardLayout(const char* layout)
        : m_old(qgetenv("XKB_DEFAULT_LAYOUT"))
        , m_had(qEnvironmentVariableIsSet("XKB_DEFAULT_LAYOUT"))
    {
        ::setenv("XKB_DEFAULT_LAYOUT", layout, 1);
    }
    ~SessionKeyboardLayout()
    {
        if (m_had)
            ::setenv("XKB_DEFAULT_LAYOUT", m_old.constData(), 1);
        else
            ::unsetenv("XKB_DEFAULT_LAYOUT");
    }
    SessionKeyboardLayout(const SessionKeyboardLayout&) = delete;
    SessionKeyboardLayout& operator=(const SessionKeyboardLayout&) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

std::shared_ptr<WaylandConnection> connectToCompositor(const FakeCompositor& compositor)
{
    Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open(compositor.socketName());
    EXPECT_TRUE(connection) << (connection ? "" : connection.error().message);
    return connection ? *connection : nullptr;
}

// The events once the compositor has `count` of them (or what it has when
// they never come).
QStringList virtualEventsOnceThere(FakeCompositor& compositor, int count)
{
    runMainLoopUntil([&] { return compositor.virtualKeyboardEvents().size() >= count; });
    return compositor.virtualKeyboardEvents();
}

// In the us keymap: evdev codes of Shift_L 42, Control_L 29, c 46, v 47,
// V is Shift+v; Shift's modifier bit is 1, Control's 4.
struct VirtualKeystrokeCase {
    const char* name;
    char32_t character;
    KeyModifiers modifiers;
    QStringList keys;
};

class VirtualKeyboardKeystrokeTest : public testing::TestWithParam<VirtualKeystrokeCase> { };

TEST_P(VirtualKeyboardKeystrokeTest, PostsTheModifiersAndTheKeyAfterTheKeymap)
{
    const VirtualKeystrokeCase& keystroke = GetParam();
    const SessionKeyboardLayout layout("us");
    FakeCompositor compositor;
    const std::unique_ptr<VirtualKeyboardKeyEvents> keys = VirtualKeyboardKeyEvents::open(connectToCompositor(compositor));
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->canPostEvents());
    ASSERT_TRUE(keys->postKeystroke(keystroke.character, keystroke.modifiers, UnmappedCharacter::Fail));
    const QStringList events = virtualEventsOnceThere(compositor, static_cast<int>(keystroke.keys.size()) + 1);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_TRUE(events.first().startsWith("keymap ")) << "a key before a keymap is a protocol error";
    EXPECT_EQ(events.mid(1), keystroke.keys);
    EXPECT_EQ(compositor.virtualKeyboardCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keystrokes, VirtualKeyboardKeystrokeTest,
    testing::Values(
        VirtualKeystrokeCase { "CtrlV", U'v', KeyModifiers::Control,
            { "key 29 down", "mods 4", "key 47 down", "key 47 up", "key 29 up", "mods 0" } },
        VirtualKeystrokeCase { "CtrlShiftVForATerminal", U'v', KeyModifiers::Control | KeyModifiers::Shift,
            { "key 42 down", "mods 1", "key 29 down", "mods 5", "key 47 down", "key 47 up", "key 29 up", "mods 1",
                "key 42 up", "mods 0" } },
        VirtualKeystrokeCase { "CtrlShiftC", U'c', KeyModifiers::Control | KeyModifiers::Shift,
            { "key 42 down", "mods 1", "key 29 down", "mods 5", "key 46 down", "key 46 up", "key 29 up", "mods 1",
                "key 42 up", "mods 0" } },
        VirtualKeystrokeCase { "AnUpperCaseLetterTakesShift", U'V', KeyModifiers::None,
            { "key 42 down", "mods 1", "key 47 down", "key 47 up", "key 42 up", "mods 0" } }),
    [](const testing::TestParamInfo<VirtualKeystrokeCase>& row) { return std::string(row.param.name); });

TEST(VirtualKeyboardKeyEvents, TheKeymapGoesUpOnceAndLaterKeystrokesReuseIt)
{
    const SessionKeyboardLayout layout("us");
    FakeCompositor compositor;
    const std::unique_ptr<VirtualKeyboardKeyEvents> keys = VirtualKeyboardKeyEvents::open(connectToCompositor(compositor));
    ASSERT_TRUE(keys);
    ASSERT_TRUE(keys->postKeystroke(U'v', KeyModifiers::Control, UnmappedCharacter::Fail));
    ASSERT_TRUE(keys->postKeystroke(U'c', KeyModifiers::Control, UnmappedCharacter::Fail));
    const QStringList events = virtualEventsOnceThere(compositor, 13);
    EXPECT_EQ(events.filter(QRegularExpression("^keymap ")).size(), 1) << events.join(", ").toStdString();
    EXPECT_EQ(events.size(), 13) << events.join(", ").toStdString();
    EXPECT_TRUE(compositor.lastVirtualKeymap().contains("xkb_keymap")) << "an xkbcommon text keymap";
}

TEST(VirtualKeyboardKeyEvents, ALayoutWithoutLatinLettersGivesWayToUs)
{
    // A Russian layout has no key that types "v"; applications read Ctrl
    // plus the keysym v as paste.
    const SessionKeyboardLayout layout("ru");
    FakeCompositor compositor;
    const std::unique_ptr<VirtualKeyboardKeyEvents> keys = VirtualKeyboardKeyEvents::open(connectToCompositor(compositor));
    ASSERT_TRUE(keys);
    ASSERT_TRUE(keys->postKeystroke(U'v', KeyModifiers::Control, UnmappedCharacter::Fail));
    const QStringList events = virtualEventsOnceThere(compositor, 7);
    EXPECT_EQ(events.mid(1), QStringList({ "key 29 down", "mods 4", "key 47 down", "key 47 up", "key 29 up", "mods 0" }));
    EXPECT_FALSE(compositor.lastVirtualKeymap().contains("Cyrillic_")) << "the Latin keymap, not the session's";
}

TEST(VirtualKeyboardKeyEvents, ACharacterNoKeymapTypesPostsNothing)
{
    const SessionKeyboardLayout layout("us");
    FakeCompositor compositor;
    const std::unique_ptr<VirtualKeyboardKeyEvents> keys = VirtualKeyboardKeyEvents::open(connectToCompositor(compositor));
    ASSERT_TRUE(keys);
    const Status posted = keys->postKeystroke(U'\u4e2d', KeyModifiers::Control, UnmappedCharacter::BindSpareKeycode);
    ASSERT_FALSE(posted);
    EXPECT_TRUE(hasCode(posted.error(), KeyEventsErrorCode::NoKeyForCharacter));
    // A later keystroke proves the first one's work would have arrived.
    ASSERT_TRUE(keys->postKeystroke(U'v', KeyModifiers::None, UnmappedCharacter::Fail));
    EXPECT_EQ(virtualEventsOnceThere(compositor, 3).mid(1), QStringList({ "key 47 down", "key 47 up" }));
}

TEST(VirtualKeyboardKeyEvents, NoneWithoutTheCompositorsManagerAndNoPostingOnceBroken)
{
    FakeCompositor without(false);
    EXPECT_FALSE(VirtualKeyboardKeyEvents::open(connectToCompositor(without)));

    FakeCompositor compositor;
    const std::shared_ptr<WaylandConnection> connection = connectToCompositor(compositor);
    const std::unique_ptr<VirtualKeyboardKeyEvents> keys = VirtualKeyboardKeyEvents::open(connection);
    ASSERT_TRUE(keys);
    compositor.disconnectClients();
    ASSERT_TRUE(runMainLoopUntil([&] { return connection->isBroken(); }));
    EXPECT_FALSE(keys->canPostEvents());
    const Status posted = keys->postKeystroke(U'v', KeyModifiers::Control, UnmappedCharacter::Fail);
    ASSERT_FALSE(posted);
    EXPECT_TRUE(hasCode(posted.error(), KeyEventsErrorCode::NoDisplay));
}

} // namespace
} // namespace Platform
