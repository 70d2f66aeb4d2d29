/*
 * Checks the translation between Qt's modifiers and the platform's modifier bits in both
 * directions, with one table serving both tests.
 */
#include <Platform/ModifierBits.h>

#include <gtest/gtest.h>

namespace Platform {
namespace {

struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    std::uint32_t nativeModifiers;
    std::uint64_t expected;
};

// X11 state bits: Shift 0x1, Lock 0x2, Control 0x4, Mod1 (Alt) 0x8, Mod4 (Super) 0x40.
const Case kCases[] = {
    { "none", Qt::NoModifier, 0, 0 },
    { "ctrl_is_command", Qt::ControlModifier, 0x4, ModifierBit::kCommand },
    { "alt_is_option", Qt::AltModifier, 0x8, ModifierBit::kOption },
    { "super_is_control", Qt::MetaModifier, 0x40, ModifierBit::kControl },
    { "shift_is_shift", Qt::ShiftModifier, 0x1, ModifierBit::kShift },
    { "caps_lock_from_native_state", Qt::NoModifier, 0x2, ModifierBit::kCapsLock },
    { "keypad_is_numeric_pad", Qt::KeypadModifier, 0, ModifierBit::kNumericPad },
    { "super_shift", Qt::MetaModifier | Qt::ShiftModifier, 0x41, 0x60000 },
    { "all_four_with_lock", Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier, 0x4f, 0x1F0000 },
};

class ModifierBitsTest : public testing::TestWithParam<Case> {};

// Qt has no modifier flag for Caps Lock, so that bit can come only from the native state. In the
// last row 0x4f is 0x40 + 0x8 + 0x4 + 0x2 + 0x1, and the five bits expected include the lock.
TEST_P(ModifierBitsTest, TranslatesQtModifiers)
{
    EXPECT_EQ(modifierBits(GetParam().modifiers, GetParam().nativeModifiers), GetParam().expected);
}

// Starts from the row's expected bits. Lock and keypad must vanish on the way back, so the keypad
// row gives no modifier.
TEST_P(ModifierBitsTest, TranslatesBackWithoutLockOrKeypad)
{
    const auto back = qtModifiers(GetParam().expected);
    EXPECT_EQ(back, GetParam().modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModifierBitsTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Platform
