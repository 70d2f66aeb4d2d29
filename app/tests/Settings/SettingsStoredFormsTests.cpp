#include <TolvanApp/RegisteredDefaults.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanShortcut/ModifierFlags.h>

#include <Platform/UserDefaultsImpl.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Tolvan {
namespace {

using Platform::DefaultsValue;

struct ReadCase {
    const char* name;
    // What is stored, or nothing for a fresh file.
    std::function<void(Platform::UserDefaults&)> store;
    std::function<void(const Platform::UserDefaults&)> check;
};

const QString kExcluded = QStringLiteral("kTLVPreferencesBlackAppsBundles");

const ReadCase kReadCases[] = {
    { "fresh_reads_the_registered_list", [](auto&) { },
        [](const auto& defaults) {
            EXPECT_EQ(Settings::read(defaults, Settings::excludedApplications()).size(), 7);
            EXPECT_TRUE(Settings::isPasteboardTypeIgnored(defaults, "org.nspasteboard.ConcealedType"));
        } },
    { "empty_array_hides_the_registered_list", [](auto& defaults) { defaults.set(kExcluded, DefaultsValue::Array {}); },
        [](const auto& defaults) { EXPECT_TRUE(Settings::read(defaults, Settings::excludedApplications()).isEmpty()); } },
    { "duplicates_collapse",
        [](auto& defaults) {
            defaults.set(kExcluded, DefaultsValue::Array { DefaultsValue("a.b"), DefaultsValue("a.b"), DefaultsValue("c.d") });
        },
        [](const auto& defaults) {
            EXPECT_EQ(Settings::read(defaults, Settings::excludedApplications()), (QStringList { "a.b", "c.d" }));
        } },
    { "a_number_among_texts_is_dropped_alone",
        [](auto& defaults) {
            defaults.set(kExcluded,
                DefaultsValue::Array { DefaultsValue("a.b"), DefaultsValue(std::int64_t { 7 }), DefaultsValue("c.d") });
        },
        [](const auto& defaults) {
            EXPECT_EQ(Settings::read(defaults, Settings::excludedApplications()), (QStringList { "a.b", "c.d" }));
        } },
    { "left_is_no_stack_direction", [](auto& defaults) { defaults.set("tolvan-stack-direction", QString("left")); },
        [](const auto& defaults) { EXPECT_EQ(Settings::read(defaults, Settings::stackDirection()), QString("top")); } },
    { "bottom_is_a_stack_direction", [](auto& defaults) { defaults.set("tolvan-stack-direction", QString("bottom")); },
        [](const auto& defaults) { EXPECT_EQ(Settings::read(defaults, Settings::stackDirection()), QString("bottom")); } },
    { "text_under_a_modifier_key_is_the_default",
        [](auto& defaults) { defaults.set("preferences-tolvan-quick-zorir-modifier-flags", QString("Ctrl")); },
        [](const auto& defaults) {
            EXPECT_EQ(Settings::read(defaults, Settings::quickZorirModifierFlags()),
                TolvanShortcut::ModifierFlags { TolvanShortcut::ModifierFlags::kCommand });
        } },
};

class StoredFormReadTest : public testing::TestWithParam<ReadCase> {
protected:
    QTemporaryDir m_folder;
};

TEST_P(StoredFormReadTest, Reads)
{
    Platform::UserDefaultsImpl defaults(std::filesystem::path(m_folder.filePath("defaults.json").toStdString()));
    registerDefaults(defaults);
    GetParam().store(defaults);
    GetParam().check(defaults);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredFormReadTest, testing::ValuesIn(kReadCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StoredFormWriteTest, MarkerTypesAreAddedAndRemovedAloneAndAnEmptySetIsStored)
{
    QTemporaryDir folder;
    Platform::UserDefaultsImpl defaults(std::filesystem::path(folder.filePath("defaults.json").toStdString()));
    registerDefaults(defaults);
    const QString concealed = QStringLiteral("org.nspasteboard.ConcealedType");

    Settings::setPasteboardType(defaults, concealed, false);
    QStringList stored = *defaults.stringArray(Settings::ignoredPasteboardTypes().key);
    EXPECT_FALSE(stored.contains(concealed));
    EXPECT_EQ(stored.size(), 5);
    Settings::setPasteboardType(defaults, concealed, true);
    Settings::setPasteboardType(defaults, concealed, true);
    stored = *defaults.stringArray(Settings::ignoredPasteboardTypes().key);
    EXPECT_EQ(stored.count(concealed), 1);
    EXPECT_EQ(stored.size(), 6);

    Settings::write(defaults, Settings::excludedApplications(), {});
    ASSERT_TRUE(defaults.value(Settings::excludedApplications().key).has_value());
    EXPECT_TRUE(Settings::read(defaults, Settings::excludedApplications()).isEmpty());
}

} // namespace
} // namespace Tolvan
