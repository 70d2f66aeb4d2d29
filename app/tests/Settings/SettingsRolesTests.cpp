#include <TolvanApp/Settings/SettingsRoles.h>
#include <TolvanApp/Shell/LoginItem.h>

#include <TolvanCore/SyncManager.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tolvan {
namespace {

struct EntryCase {
    const char* name;
    // The autostart entry's text; null for no file.
    const char* entry;
    bool registered;
};

const EntryCase kEntryCases[] = {
    { "no_entry", nullptr, false },
    { "plain_entry", "[Desktop Entry]\nType=Application\nExec=tolvan\n", true },
    { "hidden_entry", "[Desktop Entry]\nType=Application\nHidden=true\n", false },
    { "hidden_with_blanks", "[Desktop Entry]\nHidden = true\n", false },
    { "hidden_false", "[Desktop Entry]\nHidden=false\n", true },
    { "hidden_in_another_group", "[Desktop Entry]\nExec=tolvan\n[Desktop Action Quit]\nHidden=true\n", true },
};

class LoginItemRegistrationTest : public testing::TestWithParam<EntryCase> {};

TEST_P(LoginItemRegistrationTest, AnEntryCountsUnlessItIsHidden)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("autostart"));
    auto writer = std::make_shared<LoginItem>(folder, QStringLiteral("/usr/bin/tolvan"));
    if (GetParam().entry != nullptr) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(writer->desktopFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().entry);
    }
    LoginItemRegistrationImpl registration(writer);
    EXPECT_EQ(registration.isRegistered(), GetParam().registered);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginItemRegistrationTest, testing::ValuesIn(kEntryCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LoginItemRegistrationTest, SwitchingWritesAndRemovesTheEntry)
{
    QTemporaryDir home;
    auto writer = std::make_shared<LoginItem>(home.filePath(QStringLiteral("autostart")), QStringLiteral("/usr/bin/tolvan"));
    LoginItemRegistrationImpl registration(writer);
    ASSERT_FALSE(registration.setRegistered(true).isError());
    EXPECT_TRUE(registration.isRegistered());
    ASSERT_FALSE(registration.setRegistered(false).isError());
    EXPECT_FALSE(registration.isRegistered());
    EXPECT_FALSE(QFile::exists(writer->desktopFilePath()));
}

} // namespace
} // namespace Tolvan
