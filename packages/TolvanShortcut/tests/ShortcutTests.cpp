/*
 * Checks the shortcut value itself: finding key codes by name, comparing and hashing, building one
 * from a Qt key event, and producing its texts. Conversions that depend on the keyboard run inside
 * withHotKeyCenter, with a fake center that supplies key codes for events and characters for
 * texts. The tables hold X keycodes on the event side and virtual key codes on the shortcut side,
 * so 55 and 9 both stand for the "v" key. A null center stands for a missing display.
 */
#include <TolvanShortcut/Shortcut.h>

#include "FakeHotKeyCenter.h"
#include "ShortcutTestSupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unordered_set>

namespace TolvanShortcut {
namespace {

constexpr std::uint64_t kShiftCommand = ModifierFlags::kShift | ModifierFlags::kCommand;

struct KeyNameCase {
    const char* name;
    const char* keyName;
    std::int64_t expected;
};

void PrintTo(const KeyNameCase& row, std::ostream* out) { *out << row.name; }

// Codes do not follow the alphabet ("a" is 0, "b" is 11), so each is spelled out. "V" and "v" both
// give 9, because case does not matter in the lookup. Punctuation rows have worded names, as
// GoogleTest allows only letters, digits and underscores in a test name.
const KeyNameCase kKeyNameCases[] = {
    { "a", "a", 0 }, { "b", "b", 11 }, { "c", "c", 8 }, { "d", "d", 2 }, { "e", "e", 14 }, { "f", "f", 3 },
    { "g", "g", 5 }, { "h", "h", 4 }, { "i", "i", 34 }, { "j", "j", 38 }, { "k", "k", 40 }, { "l", "l", 37 },
    { "m", "m", 46 }, { "n", "n", 45 }, { "o", "o", 31 }, { "p", "p", 35 }, { "q", "q", 12 }, { "r", "r", 15 },
    { "s", "s", 1 }, { "t", "t", 17 }, { "u", "u", 32 }, { "v", "v", 9 }, { "w", "w", 13 }, { "x", "x", 7 },
    { "y", "y", 16 }, { "z", "z", 6 },
    { "digit_0", "0", 29 }, { "digit_1", "1", 18 }, { "digit_2", "2", 19 }, { "digit_3", "3", 20 },
    { "digit_4", "4", 21 }, { "digit_5", "5", 23 }, { "digit_6", "6", 22 }, { "digit_7", "7", 26 },
    { "digit_8", "8", 28 }, { "digit_9", "9", 25 },
    { "equals", "=", 24 }, { "minus", "-", 27 }, { "right_bracket", "]", 30 }, { "left_bracket", "[", 33 },
    { "double_quote_names_the_quote_key", "\"", 39 }, { "semicolon", ";", 41 }, { "backslash", "\\", 42 },
    { "comma", ",", 43 }, { "slash", "/", 44 }, { "period", ".", 47 },
    { "upper_case_letter", "V", 9 },
};

class ShortcutKeyTest : public testing::TestWithParam<KeyNameCase> {};

TEST_P(ShortcutKeyTest, FindsTheKeyCode)
{
    EXPECT_EQ(Shortcut::Key(GetParam().keyName).keyCode, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutKeyTest, testing::ValuesIn(kKeyNameCases),
    [](const auto& row) { return std::string(row.param.name); });

// EXPECT_DEATH runs its statement in a child process and matches the error output, so the test
// itself survives. The quote key answers to the double quote in the table above, but the single
// quote is unknown.
TEST(ShortcutKeyDeathTest, UnknownNamesStopTheProcess)
{
    EXPECT_DEATH(Shortcut::Key("'"), "Unknown shortcut key");
    EXPECT_DEATH(Shortcut::Key("space"), "Unknown shortcut key");
    EXPECT_DEATH(Shortcut::Key("`"), "Unknown shortcut key");
    EXPECT_DEATH(Shortcut::Key(""), "Unknown shortcut key");
}

TEST(ShortcutKeyTest, NamedKeys)
{
    EXPECT_EQ(Shortcut::Key::kReturn.keyCode, 36);
    EXPECT_EQ(Shortcut::Key::kEscape.keyCode, 53);
    EXPECT_EQ(Shortcut::Key::kDelete.keyCode, 51);
    EXPECT_EQ(Shortcut::Key::kForwardDelete.keyCode, 117);
}

TEST(ShortcutTest, CapsLockMakesAnotherValue)
{
    const Shortcut commandV(9, ModifierFlags::kCommand);
    const Shortcut commandVWithCapsLock(9, ModifierFlags::kCommand | ModifierFlags::kCapsLock);
    EXPECT_NE(commandV, commandVWithCapsLock);
    EXPECT_EQ(commandV, Shortcut(9, ModifierFlags { ModifierFlags::kCommand }));
    // Three values go in and two stay: the last equals the first, which also needs the hash to
    // agree with equality.
    const std::unordered_set<Shortcut> set { commandV, commandVWithCapsLock, Shortcut(9, ModifierFlags::kCommand) };
    EXPECT_EQ(set.size(), 2u);
}

TEST(ShortcutTest, FlagsAreKeptWhole)
{
    // The low bits 0x108 belong to no named modifier used here, yet they must survive both the raw
    // field and modifierFlags().
    const Shortcut shortcut(9, ModifierFlags { 0x100108 });
    EXPECT_EQ(shortcut.internalModifiers, 0x100108u);
    EXPECT_EQ(shortcut.modifierFlags(), ModifierFlags { 0x100108 });
}

// One key press as Qt reports it, with both Qt's own view (qtKey, modifiers) and the X server's
// (nativeKeyCode, nativeModifiers).
struct EventCase {
    const char* name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    quint32 nativeKeyCode;
    // The X state mask: 0x1 is Shift, 0x2 Caps Lock and 0x4 Control. Qt::KeyboardModifiers has no
    // Caps Lock flag, so that lock can only be learned from here.
    quint32 nativeModifiers;
    // Control becomes kCommand. An arrow's keypad bit is dropped, so an arrow pressed alone has no
    // modifiers left and gives none, while Caps Lock alone is enough to make a shortcut.
    std::optional<Shortcut> expected;
};

void PrintTo(const EventCase& row, std::ostream* out) { *out << row.name; }

// X keycodes of an evdev keyboard: 55 is the "v" position, 113 Left, 71 F5,
// 107 Print (which has no virtual key code).
const EventCase kEventCases[] = {
    { "command_caps_lock_v_keeps_caps_lock", Qt::Key_V, Qt::ControlModifier, 55, 0x4 | 0x2,
        Shortcut(9, ModifierFlags::kCommand | ModifierFlags::kCapsLock) },
    { "shift_command_v", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, 55, 0x5, Shortcut(9, kShiftCommand) },
    { "arrow_with_command_drops_the_keypad_bit", Qt::Key_Left, Qt::ControlModifier | Qt::KeypadModifier, 113, 0x4,
        Shortcut(123, ModifierFlags::kCommand) },
    { "arrow_alone_is_none", Qt::Key_Left, Qt::KeypadModifier, 113, 0, std::nullopt },
    { "f5_alone_is_none", Qt::Key_F5, Qt::NoModifier, 71, 0, std::nullopt },
    { "caps_lock_alone_counts", Qt::Key_V, Qt::NoModifier, 55, 0x2, Shortcut(9, ModifierFlags::kCapsLock) },
    { "key_without_virtual_code_is_none", Qt::Key_Print, Qt::ControlModifier, 107, 0x4, std::nullopt },
};

class ShortcutFromEventTest : public testing::TestWithParam<EventCase> {};

TEST_P(ShortcutFromEventTest, MakesTheShortcut)
{
    // Maps X keycodes to virtual ones: 55 to 9, 113 to 123 and 71 to 96. Keycode 107 is left out,
    // which the Print row relies on.
    auto center = std::make_shared<Platform::FakeHotKeyCenter>();
    center->setKeyCode(55, 9);
    center->setKeyCode(113, 123);
    center->setKeyCode(71, 96);
    const auto& row = GetParam();
    // The X keycode goes in as the native scan code, and the native virtual key between it and the
    // modifiers is left at 0.
    const QKeyEvent event(QEvent::KeyPress, row.qtKey, row.modifiers, row.nativeKeyCode, 0, row.nativeModifiers);

    withHotKeyCenter(center, [&] { EXPECT_EQ(Shortcut::fromKeyEvent(event), row.expected); });
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutFromEventTest, testing::ValuesIn(kEventCases),
    [](const auto& row) { return std::string(row.param.name); });

// The same press gives a shortcut when a center maps keycode 55; with none there is no virtual key
// code to store.
TEST(ShortcutFromEventTest, NoShortcutWithoutADisplay)
{
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, 55, 0, 0x4);
    withHotKeyCenter(nullptr, [&] { EXPECT_EQ(Shortcut::fromKeyEvent(event), std::nullopt); });
}

struct TextCase {
    const char* name;
    Shortcut shortcut;
    // Modifier symbols in the fixed order Control, Option, Shift, Command, whatever order the
    // flags were combined in, then the key name.
    const char16_t* description;
    const char16_t* keyName;
    // The form menu items use: a lower-case letter where keyName has a capital, a real space for
    // Space, and a private-use character for F5.
    const char16_t* keyEquivalent;
    // Text with PC key names: kCommand reads as Ctrl, kControl as Super and kOption as Alt. A key
    // without a name leaves the modifiers and their trailing plus, as in "Ctrl+" for key 10.
    const char* shownText;
};

void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }

const TextCase kTextCases[] = {
    { "shift_command_v", Shortcut(9, kShiftCommand), u"\u21E7\u2318V", u"V", u"v", "Ctrl+Shift+V" },
    { "command_space", Shortcut(49, ModifierFlags::kCommand), u"\u2318Space", u"Space", u" ", "Ctrl+Space" },
    { "command_return", Shortcut(36, ModifierFlags::kCommand), u"\u2318\u21A9", u"\u21A9", u"\u21A9", "Ctrl+Return" },
    { "command_right_bracket", Shortcut(30, ModifierFlags::kCommand), u"\u2318]", u"]", u"]", "Ctrl+]" },
    { "shift_f5", Shortcut(96, ModifierFlags::kShift), u"\u21E7F5", u"F5", u"\uF708", "Shift+F5" },
    { "all_modifiers_in_order",
        Shortcut(9, ModifierFlags::kCommand | ModifierFlags::kShift | ModifierFlags::kOption | ModifierFlags::kControl),
        u"\u2303\u2325\u21E7\u2318V", u"V", u"v", "Super+Ctrl+Alt+Shift+V" },
    { "unnamable_key_shows_modifiers_alone", Shortcut(10, ModifierFlags::kCommand), u"\u2318", u"", u"", "Ctrl+" },
};

class ShortcutTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ShortcutTextTest, NamesTheShortcut)
{
    // Only 9 and 30 get characters from the layout. Space, Return and F5 must be named without its
    // help, and key 10 must stay nameless.
    auto center = std::make_shared<Platform::FakeHotKeyCenter>();
    center->setKeyCharacters(9, "v");
    center->setKeyCharacters(30, "]");
    const auto& row = GetParam();

    withHotKeyCenter(center, [&] {
        EXPECT_EQ(row.shortcut.description(), QString::fromUtf16(row.description));
        EXPECT_EQ(row.shortcut.keyName(), QString::fromUtf16(row.keyName));
        EXPECT_EQ(row.shortcut.keyEquivalent(), QString::fromUtf16(row.keyEquivalent));
        EXPECT_EQ(row.shortcut.shownText(), QString::fromUtf8(row.shownText));
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutTextTest, testing::ValuesIn(kTextCases),
    [](const auto& row) { return std::string(row.param.name); });

// Key code 9 is a position, not a letter: when the layout puts "k" there, the text says K.
TEST(ShortcutTextTest, FollowsTheLayout)
{
    auto center = std::make_shared<Platform::FakeHotKeyCenter>();
    center->setKeyCharacters(9, "k");
    withHotKeyCenter(center, [&] { EXPECT_EQ(Shortcut(9, kShiftCommand).description(), QString::fromUtf16(u"\u21E7\u2318K")); });
}

} // namespace
} // namespace TolvanShortcut
