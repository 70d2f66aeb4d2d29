#include "KeymapLookup.h"

#include <Platform/KeyEventsError.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace Platform {
namespace {

// Keymaps compiled from the system's XKB data, as X servers compile them,
// so the lookups meet real layouts without a display. Keycodes are evdev's:
// 37 Control_L, 50 Shift_L, 55 the key right of C (AB04), 60 the full stop
// key (AB09).
Keymap compile(const char* layout, const char* variant = "", xkb_layout_index_t group = 0)
{
    XkbContextPointer context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names { "evdev", "pc105", layout, variant, nullptr };
    Keymap keymap;
    keymap.keymap.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap.keymap)
        return keymap;
    keymap.state.reset(xkb_state_new(keymap.keymap.get()));
    xkb_state_update_mask(keymap.state.get(), 0, 0, 0, 0, 0, group);
    return keymap;
}

Keymap compileString(const std::string& text)
{
    XkbContextPointer context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    Keymap keymap;
    keymap.keymap.reset(xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
        XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap.keymap)
        keymap.state.reset(xkb_state_new(keymap.keymap.get()));
    return keymap;
}

// A keyboard with one key, typing "v", and no modifier keys at all.
const std::string kLoneVKeymap = R"(xkb_keymap {
    xkb_keycodes { include "evdev" };
    xkb_types { include "complete" };
    xkb_compat { include "complete" };
    xkb_symbols { key <AB04> { [ v, V ] }; };
};)";

struct LookupCase {
    const char* name;
    const char* layout;
    const char* variant;
    xkb_layout_index_t group;
    char32_t character;
    std::optional<KeyPosition> expected;
};

void PrintTo(const LookupCase& row, std::ostream* out) { *out << row.name; }

class KeymapLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(KeymapLookupTest, FindsTheKeyThatTypesTheCharacter)
{
    const LookupCase& row = GetParam();
    const Keymap keymap = compile(row.layout, row.variant, row.group);
    ASSERT_TRUE(keymap.keymap && keymap.state) << "the XKB data of " << row.layout << " is installed";
    EXPECT_EQ(findKeyForCharacter(keymap, row.character), row.expected);
}

constexpr KeyModifiers kNone = KeyModifiers::None;
constexpr KeyModifiers kShift = KeyModifiers::Shift;

const LookupCase kLookups[] = {
    { "us_v", "us", "", 0, U'v', KeyPosition { 55, kNone } },
    { "us_c", "us", "", 0, U'c', KeyPosition { 54, kNone } },
    { "us_capital_v_needs_shift", "us", "", 0, U'V', KeyPosition { 55, kShift } },
    { "us_at_sign_on_shifted_2", "us", "", 0, U'@', KeyPosition { 11, kShift } },
    { "dvorak_v_on_full_stop_key", "us", "dvorak", 0, U'v', KeyPosition { 60, kNone } },
    { "dvorak_c_on_i_key", "us", "dvorak", 0, U'c', KeyPosition { 31, kNone } },
    { "german_z_on_y_key", "de", "", 0, U'z', KeyPosition { 29, kNone } },
    { "russian_has_no_v", "ru", "", 0, U'v', std::nullopt },
    { "russian_em_on_v_key", "ru", "", 0, U'\u043c', KeyPosition { 55, kNone } },
    { "us_ru_in_first_group_types_v", "us,ru", "", 0, U'v', KeyPosition { 55, kNone } },
    { "us_ru_in_russian_group_has_no_v", "us,ru", "", 1, U'v', std::nullopt },
    { "us_ru_in_russian_group_types_em", "us,ru", "", 1, U'\u043c', KeyPosition { 55, kNone } },
    // Main row and keypad both type "-": the lower keycode wins.
    { "lower_keycode_wins", "us", "", 0, U'-', KeyPosition { 20, kNone } },
    // On the German layout "@" needs AltGr, which posting does not press.
    { "altgr_level_does_not_count", "de", "", 0, U'@', std::nullopt },
    { "nul_is_never_typed", "us", "", 0, U'\0', std::nullopt },
    { "character_on_no_key", "us", "", 0, U'\u20ac', std::nullopt },
};
INSTANTIATE_TEST_SUITE_P(Cases, KeymapLookupTest, testing::ValuesIn(kLookups),
    [](const auto& row) { return std::string(row.param.name); });

struct ComposeCase {
    const char* name;
    KeyPosition key;
    KeyModifiers modifiers;
    std::vector<KeyEvent> expected;
};

constexpr KeyDirection kDown = KeyDirection::Press;
constexpr KeyDirection kUp = KeyDirection::Release;

void PrintTo(const ComposeCase& row, std::ostream* out) { *out << row.name; }

class ComposeKeystrokeTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeKeystrokeTest, WrapsTheKeyInItsModifiers)
{
    const Keymap keymap = compile("us");
    ASSERT_TRUE(keymap.keymap && keymap.state);
    auto events = composeKeystroke(keymap, GetParam().key, GetParam().modifiers);
    ASSERT_TRUE(events) << events.error().message;
    EXPECT_EQ(*events, GetParam().expected);
}

const ComposeCase kCompositions[] = {
    { "control_v", { 55, kNone }, KeyModifiers::Control, { { 37, kDown }, { 55, kDown }, { 55, kUp }, { 37, kUp } } },
    { "bare_key", { 55, kNone }, kNone, { { 55, kDown }, { 55, kUp } } },
    { "shifted_level_adds_shift_first",
        { 55, kShift },
        KeyModifiers::Control,
        { { 50, kDown }, { 37, kDown }, { 55, kDown }, { 55, kUp }, { 37, kUp }, { 50, kUp } } },
    { "shift_asked_and_needed_is_pressed_once",
        { 55, kShift },
        kShift,
        { { 50, kDown }, { 55, kDown }, { 55, kUp }, { 50, kUp } } },
    { "every_modifier_in_fixed_order",
        { 55, kNone },
        KeyModifiers::Super | KeyModifiers::Alt | KeyModifiers::Control | kShift,
        { { 50, kDown }, { 37, kDown }, { 64, kDown }, { 133, kDown }, { 55, kDown }, { 55, kUp }, { 133, kUp },
            { 64, kUp }, { 37, kUp }, { 50, kUp } } },
};
INSTANTIATE_TEST_SUITE_P(Cases, ComposeKeystrokeTest, testing::ValuesIn(kCompositions),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ComposeKeystrokeErrorTest, LayoutWithoutTheModifierKeyIsReported)
{
    const Keymap keymap = compileString(kLoneVKeymap);
    ASSERT_TRUE(keymap.keymap && keymap.state);
    ASSERT_EQ(findKeyForCharacter(keymap, U'v'), (KeyPosition { 55, kNone }));

    auto events = composeKeystroke(keymap, KeyPosition { 55, kNone }, KeyModifiers::Control);

    ASSERT_FALSE(events);
    EXPECT_TRUE(hasCode(events.error(), KeyEventsErrorCode::NoModifierKey));
    EXPECT_EQ(events.error().message, "The keyboard layout has no Control key");
}

} // namespace
} // namespace Platform
