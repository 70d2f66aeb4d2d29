#include <TolvanShortcut/ModifierFlags.h>

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace TolvanShortcut {
namespace {

struct DisplayCase {
    const char* name;
    std::uint64_t flags;
    ModifierFormat format;
    const char16_t* expected;
};

void PrintTo(const DisplayCase& row, std::ostream* out) { *out << row.name; }

const DisplayCase kDisplayCases[] = {
    { "command_full_is_ctrl", ModifierFlags::kCommand, ModifierFormat::Full, u"Ctrl" },
    { "control_shift_full_is_super_shift", ModifierFlags::kControl | ModifierFlags::kShift, ModifierFormat::Full,
        u"Super+Shift" },
    { "all_four_full_in_qt_order",
        ModifierFlags::kCommand | ModifierFlags::kShift | ModifierFlags::kOption | ModifierFlags::kControl,
        ModifierFormat::Full, u"Super+Ctrl+Alt+Shift" },
    { "empty_full", 0, ModifierFormat::Full, u"" },
    { "empty_short", 0, ModifierFormat::Short, u"" },
    { "all_four_in_fixed_order",
        ModifierFlags::kCommand | ModifierFlags::kShift | ModifierFlags::kOption | ModifierFlags::kControl,
        ModifierFormat::Short, u"\u2303\u2325\u21E7\u2318" },
    { "shift_command", ModifierFlags::kShift | ModifierFlags::kCommand, ModifierFormat::Short, u"\u21E7\u2318" },
    { "other_bits_are_not_shown",
        ModifierFlags::kCapsLock | ModifierFlags::kNumericPad | ModifierFlags::kHelp | ModifierFlags::kFunction | 0x108,
        ModifierFormat::Short, u"" },
    { "caps_lock_with_command", ModifierFlags::kCapsLock | ModifierFlags::kCommand, ModifierFormat::Full,
        u"Ctrl" },
};

class ModifierDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(ModifierDisplayTest, WritesTheModifiersInFixedOrder)
{
    const ModifierFlags flags { GetParam().flags };
    EXPECT_EQ(flags.displayString(GetParam().format), QString::fromUtf16(GetParam().expected));
    EXPECT_EQ(flags.description(), flags.displayString(ModifierFormat::Short));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModifierDisplayTest, testing::ValuesIn(kDisplayCases),
    [](const auto& row) { return std::string(row.param.name); });

struct EventCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    quint32 nativeModifiers;
    std::uint64_t expected;
};

void PrintTo(const EventCase& row, std::ostream* out) { *out << row.name; }

// Qt on X11 calls Ctrl "Control" and Super "Meta"; the native state is the
// X11 one, where 0x2 is Lock.
const EventCase kEventCases[] = {
    { "ctrl_is_command", Qt::ControlModifier, 0x4, ModifierFlags::kCommand },
    { "meta_is_control", Qt::MetaModifier, 0x40, ModifierFlags::kControl },
    { "alt_is_option", Qt::AltModifier, 0x8, ModifierFlags::kOption },
    { "shift_is_shift", Qt::ShiftModifier, 0x1, ModifierFlags::kShift },
    { "keypad_is_numeric_pad", Qt::KeypadModifier, 0, ModifierFlags::kNumericPad },
    { "lock_state_is_caps_lock", Qt::ControlModifier, 0x4 | 0x2, ModifierFlags::kCommand | ModifierFlags::kCapsLock },
    { "num_lock_state_is_ignored", Qt::NoModifier, 0x10, 0 },
};

class ModifierEventTest : public testing::TestWithParam<EventCase> {};

TEST_P(ModifierEventTest, ReadsTheEventsModifiers)
{
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_V, GetParam().modifiers, 55, 'v', GetParam().nativeModifiers);
    EXPECT_EQ(ModifierFlags::fromKeyEvent(event).rawValue, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModifierEventTest, testing::ValuesIn(kEventCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanShortcut
