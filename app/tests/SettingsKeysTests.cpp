#include <TolvanApp/RegisteredDefaults.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanShortcut/ShortcutStorage.h>
#include <TolvanUI/KeyEquivalent.h>

#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <set>
#include <string>

namespace Tolvan {
namespace {

using TolvanShortcut::ModifierFlags;
using TolvanShortcut::Shortcut;

// A fresh defaults file in a folder of its own, with the launch's
// registration done, as at the first start.
class SettingsKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_defaults = makeDefaults();
        registerDefaults(*m_defaults);
    }

    // A second reader of the file: what the test's store has not written yet
    // is written first.
    std::unique_ptr<Platform::UserDefaultsImpl> makeDefaults() const
    {
        if (m_defaults)
            m_defaults->synchronize();
        return std::make_unique<Platform::UserDefaultsImpl>(
            std::filesystem::path(m_folder.filePath("defaults.json").toStdString()));
    }

    QTemporaryDir m_folder;
    std::unique_ptr<Platform::UserDefaultsImpl> m_defaults;
};

struct ShortcutCase {
    const char* name;
    const ShortcutSetting& (*setting)();
    const char* keyEquivalent;
    std::uint64_t modifiers;
    // As the user sees it.
    const char* shown;
};

const ShortcutCase kShortcutCases[] = {
    { "activation_is_super_shift_v", Settings::activationShortcut, "v", 0x60000, "Super+Shift+V" },
    { "stack_is_super_shift_c", Settings::stackShortcut, "c", 0x60000, "Super+Shift+C" },
    { "next_pinboard_is_ctrl_bracket", Settings::showNextPinboard, "]", 0x100000, "Ctrl+]" },
    { "previous_pinboard_is_ctrl_bracket", Settings::showPreviousPinboard, "[", 0x100000, "Ctrl+[" },
};

class SettingsShortcutDefaultTest : public SettingsKeysTest, public testing::WithParamInterface<ShortcutCase> {};

TEST_P(SettingsShortcutDefaultTest, FreshDefaultsReadTheLinuxShortcut)
{
    const ShortcutCase& row = GetParam();
    const Shortcut expected(Shortcut::Key(row.keyEquivalent).keyCode, row.modifiers);
    EXPECT_EQ(Settings::read(*m_defaults, row.setting()), expected);
    // Readers outside the application (the settings window, the monitor)
    // see the same value through the registration domain.
    EXPECT_EQ(TolvanShortcut::ShortcutStorage::get(row.setting().key, *m_defaults), expected);
    EXPECT_EQ(TolvanUI::keySequenceText(TolvanUI::keySequence(QString::fromUtf8(row.keyEquivalent), row.modifiers))
                  .toStdString(),
        row.shown);
}

TEST_P(SettingsShortcutDefaultTest, ClearedShortcutStaysEmpty)
{
    const ShortcutSetting& setting = GetParam().setting();
    Settings::write(*m_defaults, setting, std::nullopt);
    EXPECT_EQ(Settings::read(*m_defaults, setting), std::nullopt);
    auto reopened = makeDefaults();
    registerDefaults(*reopened);
    EXPECT_EQ(Settings::read(*reopened, setting), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsShortcutDefaultTest, testing::ValuesIn(kShortcutCases),
    [](const auto& row) { return std::string(row.param.name); });

struct FlagCase {
    const char* name;
    const FlagSetting& (*setting)();
    bool expected;
};

const FlagCase kFlagCases[] = {
    { "direct_zorir_on", Settings::enableDirectZorir, true },
    { "sound_effects_on", Settings::enableSoundEffects, true },
    { "menu_bar_icon_on", Settings::showMenuBarIcon, true },
    { "plain_text_off", Settings::alwaysZorirAsPlainText, false },
    { "sync_off", Settings::enableSync, false },
    { "link_previews_on", Settings::linkPreviews, true },
};

class SettingsFlagDefaultTest : public SettingsKeysTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(SettingsFlagDefaultTest, FreshDefaultsReadTheDefaultAndAWrittenValueWins)
{
    const FlagSetting& setting = GetParam().setting();
    EXPECT_EQ(Settings::read(*m_defaults, setting), GetParam().expected);
    // A flag spoiled by hand (a text) reads as the default.
    m_defaults->set(setting.key, "yes");
    EXPECT_EQ(Settings::read(*m_defaults, setting), GetParam().expected);
    Settings::write(*m_defaults, setting, !GetParam().expected);
    EXPECT_EQ(makeDefaults()->boolean(setting.key), !GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFlagDefaultTest, testing::ValuesIn(kFlagCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsKeysTest, FreshDefaultsReadTheOtherDefaults)
{
    EXPECT_EQ(Settings::read(*m_defaults, Settings::quickZorirModifierFlags()), ModifierFlags { 0x100000 });
    EXPECT_EQ(Settings::read(*m_defaults, Settings::plainTextModeModifierFlags()), ModifierFlags { 0x20000 });
    EXPECT_EQ(Settings::read(*m_defaults, Settings::stackDirection()), QString("top"));
    EXPECT_EQ(Settings::read(*m_defaults, Settings::lastLaunchedVersion()), std::nullopt);
    EXPECT_EQ(Settings::read(*m_defaults, Settings::pasteboardChangeToken()), std::nullopt);
    EXPECT_EQ(Settings::read(*m_defaults, Settings::pasteboardSyncCount()), std::nullopt);
    EXPECT_EQ(Settings::read(*m_defaults, Settings::cachedUserID()), std::nullopt);
    EXPECT_EQ(Settings::read(*m_defaults, Settings::ignoredPasteboardTypes()).size(), 6);
    EXPECT_EQ(m_defaults->stringArray(Settings::ignoredPasteboardTypes().key)->first(),
        QString("org.nspasteboard.TransientType"));
}

TEST_F(SettingsKeysTest, ExcludedApplicationsAreLinuxPasswordManagers)
{
    const QStringList expected { "org.keepassxc.KeePassXC", "com.bitwarden.desktop", "bitwarden", "1password",
        "org.gnome.World.Secrets", "org.gnome.seahorse.Application", "org.kde.kwalletmanager5" };
    EXPECT_EQ(Settings::read(*m_defaults, Settings::excludedApplications()), expected);
    // Capture reads the list from the registration domain.
    EXPECT_EQ(m_defaults->stringArray(Settings::excludedApplications().key), expected);
}

TEST_F(SettingsKeysTest, UsersListIsNeverRewrittenAndRemovingItBringsTheDefaultBack)
{
    const TextSetSetting& setting = Settings::excludedApplications();
    const QStringList mine { "org.example.Vault", "org.example.Mine" };
    Settings::write(*m_defaults, setting, mine);

    // The next launch registers again; the stored list stands.
    auto reopened = makeDefaults();
    registerDefaults(*reopened);
    EXPECT_EQ(Settings::read(*reopened, setting), mine);

    reopened->remove(setting.key);
    EXPECT_EQ(Settings::read(*reopened, setting), setting.defaultValue);
    EXPECT_EQ(reopened->stringArray(setting.key), setting.defaultValue);
}

TEST_F(SettingsKeysTest, OnlyTheSixListedKeysAreRegistered)
{
    std::set<QString> registered;
    for (const QString& key : Settings::allKeys()) {
        if (m_defaults->registeredValue(key))
            registered.insert(key);
    }
    const std::set<QString> expected { "kTLVPreferencesActivationShortcut", "tolvan-stack-shortcut",
        "preferences-tolvan-show-next-pinboard", "preferences-tolvan-show-previous-pinboard",
        "kTLVPreferencesIgnoredPasteboardTypes", "kTLVPreferencesBlackAppsBundles" };
    EXPECT_EQ(registered, expected);
    const std::vector<QString> keys = Settings::allKeys();
    EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()).size(), keys.size());
}

TEST_F(SettingsKeysTest, LastLaunchedVersionIsStoredAsJSON)
{
    const auto version = SemanticVersion::parse("4.1.0");
    ASSERT_TRUE(version);
    Settings::write(*m_defaults, Settings::lastLaunchedVersion(), *version);
    EXPECT_EQ(makeDefaults()->data("lastLaunchedVersion"), QByteArray(R"({"major":4,"minor":1,"patch":0})"));
    EXPECT_EQ(Settings::read(*m_defaults, Settings::lastLaunchedVersion()), version);
    m_defaults->set("lastLaunchedVersion", QByteArray("junk"));
    EXPECT_EQ(Settings::read(*m_defaults, Settings::lastLaunchedVersion()), std::nullopt);
}

} // namespace
} // namespace Tolvan
