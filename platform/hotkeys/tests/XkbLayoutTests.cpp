#include "XkbLayout.h"

#include "VirtualKeyTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace Platform {
namespace {

struct CharactersCase {
    const char* name;
    const char* layout;
    const char* variant;
    std::uint32_t lockedGroup;
    std::int64_t keyCode;
    const char16_t* expected;
};

void PrintTo(const CharactersCase& row, std::ostream* out) { *out << row.name; }

const CharactersCase kCharactersCases[] = {
    { "us_v", "us", "", 0, 9, u"v" },
    { "us_right_bracket", "us", "", 0, 30, u"]" },
    { "us_quote_key", "us", "", 0, 39, u"'" },
    { "us_grave", "us", "", 0, 50, u"`" },
    { "us_digit_key_5", "us", "", 0, 23, u"5" },
    { "us_keypad_is_named_by_its_first_level", "us", "", 0, 83, u"" },
    { "dvorak_v_position_types_k", "us", "dvorak", 0, 9, u"k" },
    { "dvorak_s_position_types_o", "us", "dvorak", 0, 1, u"o" },
    { "german_y_position_types_z", "de", "", 0, 16, u"z" },
    { "german_dead_acute_is_named", "de", "", 0, 24, u"\u00B4" },
    { "german_dead_circumflex_is_named", "de", "", 0, 50, u"^" },
    { "french_a_position_types_q", "fr", "", 0, 0, u"q" },
    { "russian_only_falls_back_to_us", "ru", "", 0, 9, u"v" },
    { "russian_current_uses_the_latin_layout", "ru,us", "", 0, 9, u"v" },
    { "russian_current_prefers_first_latin_layout", "ru,de", "", 0, 16, u"z" },
    { "latin_current_is_used", "de,us", "", 0, 16, u"z" },
    { "second_latin_current_is_used", "de,us", "", 1, 16, u"y" },
    { "no_such_position", "us", "", 0, 52, u"" },
};

class XkbLayoutCharactersTest : public testing::TestWithParam<CharactersCase> {};

TEST_P(XkbLayoutCharactersTest, NamesTheKey)
{
    const auto& testCase = GetParam();
    const auto layout = XkbLayout::fromNames(testCase.layout, testCase.variant);
    ASSERT_NE(layout, nullptr);
    layout->updateState(0, 0, 0, 0, 0, static_cast<std::int32_t>(testCase.lockedGroup));
    ASSERT_EQ(layout->currentLayoutIndex(), testCase.lockedGroup);
    // Keypad keys type digits only with Num Lock: their first level is a
    // movement keysym, which has no text.
    EXPECT_EQ(layout->keyCharacters(testCase.keyCode), QString::fromUtf16(testCase.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, XkbLayoutCharactersTest, testing::ValuesIn(kCharactersCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(XkbLayoutTest, EveryVirtualKeyHasAKeyOnAnEvdevKeyboardAndBack)
{
    const auto layout = XkbLayout::fromNames("us");
    ASSERT_NE(layout, nullptr);
    for (const auto& key : virtualKeyTable()) {
        const auto native = layout->nativeKeyCode(key.keyCode);
        ASSERT_TRUE(native.has_value()) << key.xkbName;
        EXPECT_EQ(layout->keyCode(*native), key.keyCode) << key.xkbName;
    }
}

TEST(XkbLayoutTest, MapsEvdevKeycodesByPosition)
{
    const auto layout = XkbLayout::fromNames("us");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->nativeKeyCode(9), 55u);
    EXPECT_EQ(layout->nativeKeyCode(59), 133u);
    EXPECT_EQ(layout->keyCode(38), 0);
    // Print has no virtual key code, and no key sits at code 8.
    EXPECT_EQ(layout->keyCode(107), std::nullopt);
    EXPECT_EQ(layout->keyCode(8), std::nullopt);
    EXPECT_EQ(layout->nativeKeyCode(-1), std::nullopt);
}

TEST(XkbLayoutTest, PositionsDoNotMoveWithTheLayout)
{
    const auto us = XkbLayout::fromNames("us");
    const auto russian = XkbLayout::fromNames("ru");
    ASSERT_NE(us, nullptr);
    ASSERT_NE(russian, nullptr);
    EXPECT_EQ(us->nativeKeyCode(9), russian->nativeKeyCode(9));
}

TEST(XkbLayoutTest, FindsModifierKeysyms)
{
    const auto layout = XkbLayout::fromNames("us");
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->keyProduces(77, 0xff7f)); // Num_Lock
    EXPECT_TRUE(layout->keyProduces(133, 0xffeb)); // Super_L
    EXPECT_FALSE(layout->keyProduces(55, 0xff7f));
}

} // namespace
} // namespace Platform
