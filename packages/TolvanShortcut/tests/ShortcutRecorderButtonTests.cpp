#include <TolvanShortcut/ShortcutRecorderButton.h>

#include <gtest/gtest.h>

#include <string>

namespace TolvanShortcut {
namespace {

using Title = ShortcutRecorderViewModel::Title;

struct ShownTextCase {
    const char* name;
    Title title;
    const char* expected;
};

void PrintTo(const ShownTextCase& row, std::ostream* out) { *out << row.name; }

// The model's modifier text is always in the order ⌃⌥⇧⌘; Linux reads Super
// first and then as Qt orders Ctrl, Alt, Shift.
const ShownTextCase kShownTextCases[] = {
    { "text_verbatim", { Title::Kind::Text, "Recording", {}, {} }, "Recording" },
    { "super_shift_v", { Title::Kind::Shortcut, {}, QStringLiteral("\u2303\u21E7"), "V" }, "Super+Shift+V" },
    { "ctrl_shift_v", { Title::Kind::Shortcut, {}, QStringLiteral("\u21E7\u2318"), "V" }, "Ctrl+Shift+V" },
    { "all_four", { Title::Kind::Shortcut, {}, QStringLiteral("\u2303\u2325\u21E7\u2318"), "K" },
        "Super+Ctrl+Alt+Shift+K" },
    { "modifiers_held_without_key", { Title::Kind::Shortcut, {}, QStringLiteral("\u2318"), {} }, "Ctrl+" },
    { "symbol_keys_by_linux_name", { Title::Kind::Shortcut, {}, QStringLiteral("\u2325"), QStringLiteral("\u21A9") },
        "Alt+Return" },
    { "arrow", { Title::Kind::Shortcut, {}, QStringLiteral("\u2318"), QStringLiteral("\u2190") }, "Ctrl+Left" },
    { "function_key", { Title::Kind::Shortcut, {}, {}, "F5" }, "F5" },
};

class ShownTextTest : public testing::TestWithParam<ShownTextCase> {};

TEST_P(ShownTextTest, ReadsWithLinuxNames) { EXPECT_EQ(shownText(GetParam().title), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Titles, ShownTextTest, testing::ValuesIn(kShownTextCases),
    [](const testing::TestParamInfo<ShownTextCase>& rowInfo) { return std::string(rowInfo.param.name); });

TEST(ShortcutRecorderButtonTest, IsFixedSizeWithTheRemoveButtonAtTheTopRight)
{
    ShortcutRecorderButton button(std::nullopt, [](const Shortcut&) { });
    EXPECT_EQ(button.size(), QSize(120, 24));
    EXPECT_EQ(button.removeButton()->geometry(), QRect(96, 0, 24, 24));
    EXPECT_TRUE(button.removeButton()->isHidden());
    EXPECT_EQ(button.labelText(), "None");
}

} // namespace
} // namespace TolvanShortcut
