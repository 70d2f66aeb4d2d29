#include "KeyNames.h"

#include "FakeHotKeyCenter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace TolvanShortcut {
namespace {

struct FixedNameCase {
    const char* name;
    std::int64_t keyCode;
    const char16_t* expected;
};

void PrintTo(const FixedNameCase& row, std::ostream* out) { *out << row.name; }

// Keys whose names do not depend on the layout; no center is needed.
const FixedNameCase kFixedNameCases[] = {
    { "return", 36, u"\u21A9" }, { "tab", 48, u"\u21E5" }, { "space", 49, u"Space" },
    { "delete", 51, u"\u232B" }, { "escape", 53, u"\u238B" }, { "keypad_clear", 71, u"\u2327" },
    { "keypad_enter", 76, u"\u2305" }, { "help", 114, u"?" }, { "home", 115, u"\u2196" },
    { "page_up", 116, u"\u21DE" }, { "forward_delete", 117, u"\u2326" }, { "end", 119, u"\u2198" },
    { "page_down", 121, u"\u21DF" }, { "left", 123, u"\u2190" }, { "right", 124, u"\u2192" },
    { "down", 125, u"\u2193" }, { "up", 126, u"\u2191" }, { "keypad_decimal", 65, u"." },
    { "keypad_multiply", 67, u"*" }, { "keypad_plus", 69, u"+" }, { "keypad_divide", 75, u"/" },
    { "keypad_minus", 78, u"-" }, { "keypad_equals", 81, u"=" }, { "keypad_0", 82, u"0" },
    { "keypad_1", 83, u"1" }, { "keypad_2", 84, u"2" }, { "keypad_3", 85, u"3" }, { "keypad_4", 86, u"4" },
    { "keypad_5", 87, u"5" }, { "keypad_6", 88, u"6" }, { "keypad_7", 89, u"7" }, { "keypad_8", 91, u"8" },
    { "keypad_9", 92, u"9" }, { "f1", 122, u"F1" }, { "f2", 120, u"F2" }, { "f3", 99, u"F3" },
    { "f4", 118, u"F4" }, { "f5", 96, u"F5" }, { "f6", 97, u"F6" }, { "f7", 98, u"F7" }, { "f8", 100, u"F8" },
    { "f9", 101, u"F9" }, { "f10", 109, u"F10" }, { "f11", 103, u"F11" }, { "f12", 111, u"F12" },
    { "f13", 105, u"F13" }, { "f14", 107, u"F14" }, { "f15", 113, u"F15" }, { "f16", 106, u"F16" },
    { "f17", 64, u"F17" }, { "f18", 79, u"F18" }, { "f19", 80, u"F19" },
    { "not_found_is_empty", kNotFoundKeyCode, u"" },
    { "layout_key_without_layout_is_empty", 9, u"" },
};

class FixedKeyNameTest : public testing::TestWithParam<FixedNameCase> {};

TEST_P(FixedKeyNameTest, NamesTheKey)
{
    EXPECT_EQ(keyDisplayName(GetParam().keyCode, nullptr), QString::fromUtf16(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedKeyNameTest, testing::ValuesIn(kFixedNameCases),
    [](const auto& row) { return std::string(row.param.name); });

struct LayoutNameCase {
    const char* name;
    const char16_t* characters;
    const char16_t* expected;
};

void PrintTo(const LayoutNameCase& row, std::ostream* out) { *out << row.name; }

const LayoutNameCase kLayoutNameCases[] = {
    { "letter_is_upper_cased", u"v", u"V" },
    { "punctuation_is_kept", u"]", u"]" },
    { "symbol_is_kept", u"`", u"`" },
    { "dead_key_character_is_kept", u"\u00B4", u"\u00B4" },
    { "cyrillic_letter_is_kept", u"\u043C", u"\u041C" },
    { "sharp_s_upper_cases_to_two_letters", u"\u00DF", u"SS" },
    { "control_character_is_dropped", u"\t", u"" },
    { "blank_is_dropped", u" ", u"" },
    { "nothing_typed_is_empty", u"", u"" },
};

class LayoutKeyNameTest : public testing::TestWithParam<LayoutNameCase> {};

TEST_P(LayoutKeyNameTest, NamesWhatTheKeyTypes)
{
    Platform::FakeHotKeyCenter center;
    center.setKeyCharacters(27, QString::fromUtf16(GetParam().characters));
    EXPECT_EQ(keyDisplayName(27, &center), QString::fromUtf16(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutKeyNameTest, testing::ValuesIn(kLayoutNameCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyNamesTest, FixedNamesWinOverTheLayout)
{
    Platform::FakeHotKeyCenter center;
    center.setKeyCharacters(83, "1");
    center.setKeyCharacters(96, "x");
    EXPECT_EQ(keyDisplayName(83, &center), "1");
    EXPECT_EQ(keyDisplayName(96, &center), "F5");
}

struct EquivalentCase {
    const char* name;
    std::int64_t keyCode;
    const char16_t* displayName;
    const char16_t* expected;
};

void PrintTo(const EquivalentCase& row, std::ostream* out) { *out << row.name; }

const EquivalentCase kEquivalentCases[] = {
    { "letter_is_lower_cased", 9, u"V", u"v" },
    { "return_symbol", 36, u"\u21A9", u"\u21A9" },
    { "space_is_a_blank", 49, u"Space", u" " },
    { "f1", 122, u"F1", u"\uF704" },
    { "f5", 96, u"F5", u"\uF708" },
    { "f19", 80, u"F19", u"\uF716" },
    { "longer_name_is_empty", 27, u"SS", u"" },
    { "no_name_is_empty", 10, u"", u"" },
};

class KeyEquivalentTest : public testing::TestWithParam<EquivalentCase> {};

TEST_P(KeyEquivalentTest, GivesTheMenuKeyEquivalent)
{
    EXPECT_EQ(keyEquivalent(GetParam().keyCode, QString::fromUtf16(GetParam().displayName)),
        QString::fromUtf16(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyEquivalentTest, testing::ValuesIn(kEquivalentCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanShortcut
