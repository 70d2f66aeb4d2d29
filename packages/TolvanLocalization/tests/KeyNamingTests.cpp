#include "KeyNaming.h"

#include <gtest/gtest.h>

using namespace TolvanLocalizationCodegen;

namespace {

struct NamingCase {
    const char* name;
    const char* key;
    std::vector<std::string> namespaces;
    std::string member;
};

const NamingCase kNamingCases[] = {
    { "hyphenated_words", "accessibility-access.enable-accessibility-access.allow-access",
        { "AccessibilityAccess", "EnableAccessibilityAccess" }, "allowAccess" },
    { "capitals_kept", "alert.iCloud-not-available.title", { "Alert", "ICloudNotAvailable" }, "title" },
    { "separate_words_give_same_name", "onboarding.i-cloud-sync.title", { "Onboarding", "ICloudSync" }, "title" },
    { "short_words", "onboarding.mac-os.setup.title", { "Onboarding", "MacOs", "Setup" }, "title" },
    { "whats_new", "whats-new.title", { "WhatsNew" }, "title" },
    { "member_with_capitals", "general.action.enable-iCloud-sync", { "General", "Action" }, "enableICloudSync" },
    { "camel_component", "onboarding.keyboard-extension.allow-full-access-bottom-sheet.buttonTitle",
        { "Onboarding", "KeyboardExtension", "AllowFullAccessBottomSheet" }, "buttonTitle" },
    { "digits", "onboarding.save-extension.bottom-sheet.step1", { "Onboarding", "SaveExtension", "BottomSheet" }, "step1" },
    { "counted_key_at_root", "%d items", {}, "dItems" },
    { "keyword_member", "general.action.delete", { "General", "Action" }, "delete_" },
    { "qt_macro_member", "settings.general.history.forever", { "Settings", "General", "History" }, "forever_" },
};

void PrintTo(const NamingCase& row, std::ostream* out) { *out << row.name; }

class KeyPathTest : public testing::TestWithParam<NamingCase> { };

TEST_P(KeyPathTest, NamesNamespacesAndMember)
{
    const auto& param = GetParam();
    const auto path = keyPath(param.key);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->namespaces, param.namespaces);
    EXPECT_EQ(path->member, param.member);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPathTest, testing::ValuesIn(kNamingCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyPath, RejectsKeysThatNameNothing)
{
    EXPECT_FALSE(keyPath(""));
    EXPECT_FALSE(keyPath("general..copy"));
    EXPECT_FALSE(keyPath("general.copy."));
    EXPECT_FALSE(keyPath(".copy"));
    EXPECT_FALSE(keyPath("general.---"));
    EXPECT_FALSE(keyPath("general.1st"));
    EXPECT_FALSE(keyPath("2d.copy"));
}

TEST(KeyPath, NamespaceNamesAreNotEscaped)
{
    // Upper camel case never spells a keyword, so only members need the "_".
    EXPECT_EQ(keyPath("delete.delete")->namespaces, std::vector<std::string> { "Delete" });
}

} // namespace
