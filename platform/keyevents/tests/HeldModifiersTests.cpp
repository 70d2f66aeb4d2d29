#include "HeldModifiers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace Platform {
namespace {

// Keycodes 50 (Shift_L), 37 (Control_L), 64 (Alt_L, Meta_L), 133 (Super_L),
// 108 (ISO_Level3_Shift), 66 (Caps_Lock) and 55 (v), two columns each, as
// the us layout under evdev has them.
CoreKeyboardMapping usMapping()
{
    CoreKeyboardMapping mapping { 8, 2, std::vector<std::uint32_t>(2 * 248, 0) };
    const auto bind = [&mapping](int keycode, std::uint32_t first, std::uint32_t second) {
        mapping.keysyms[static_cast<std::size_t>(2 * (keycode - 8))] = first;
        mapping.keysyms[static_cast<std::size_t>(2 * (keycode - 8) + 1)] = second;
    };
    bind(50, 0xffe1, 0);
    bind(37, 0xffe3, 0);
    bind(64, 0xffe9, 0xffe7);
    bind(133, 0xffeb, 0);
    bind(108, 0xfe03, 0);
    bind(66, 0xffe5, 0);
    bind(55, 0x76, 0x56);
    return mapping;
}

PressedKeys pressed(std::initializer_list<int> keycodes)
{
    PressedKeys keys {};
    for (int keycode : keycodes)
        keys[static_cast<std::size_t>(keycode / 8)] |= static_cast<std::uint8_t>(1U << (keycode % 8));
    return keys;
}

struct HeldCase {
    const char* name;
    std::initializer_list<int> keycodes;
    KeyModifiers expected;
};

const HeldCase kHeldCases[] = {
    { "nothing", {}, KeyModifiers::None },
    { "letter_alone", { 55 }, KeyModifiers::None },
    { "shift", { 50, 55 }, KeyModifiers::Shift },
    { "super_and_shift_of_a_shortcut", { 133, 50 }, KeyModifiers::Super | KeyModifiers::Shift },
    { "alt_by_either_keysym", { 64 }, KeyModifiers::Alt },
    { "control", { 37 }, KeyModifiers::Control },
    { "altgr_and_caps_lock_are_no_modifiers", { 108, 66 }, KeyModifiers::None },
    { "keycode_past_the_mapping", { 7, 255 }, KeyModifiers::None },
};

class HeldModifiersTest : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldModifiersTest, TellsModifiersByTheirKeysyms)
{
    EXPECT_EQ(modifiersOfPressedKeys(usMapping(), pressed(GetParam().keycodes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldModifiersTest, testing::ValuesIn(kHeldCases),
    [](const auto& row) { return std::string(row.param.name); });

struct OtherKeyCase {
    const char* name;
    std::initializer_list<int> keycodes;
    bool expected;
};

const OtherKeyCase kOtherKeyCases[] = {
    { "nothing", {}, false },
    { "modifiers_of_a_shortcut", { 133, 50, 37, 64 }, false },
    { "altgr_and_caps_lock", { 108, 66 }, false },
    { "letter_of_a_shortcut_after_its_modifiers", { 55 }, true },
    { "letter_with_modifiers", { 133, 50, 55 }, true },
    { "keycode_with_no_keysym", { 200 }, true },
};

class OtherKeyHeldTest : public testing::TestWithParam<OtherKeyCase> {};

TEST_P(OtherKeyHeldTest, TellsKeysOtherThanModifiers)
{
    EXPECT_EQ(isNonModifierKeyPressed(usMapping(), pressed(GetParam().keycodes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherKeyHeldTest, testing::ValuesIn(kOtherKeyCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Platform
