#include <TolvanApp/Shell/LoginItem.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

QString contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(LoginItemTest, SwitchingOnWritesTheEntryAndOffRemovesIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The folder does not exist yet: switching on makes it.
    LoginItem item(home.path() + "/config/autostart", "/opt/My Apps/tolvan");
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
    const QString entry = contents(item.desktopFilePath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My Apps/tolvan\"\n")) << entry.toStdString();
    EXPECT_EQ(QDir(home.path() + "/config/autostart").entryList(QDir::Files), QStringList { "tolvan.desktop" })
        << "no temporary file is left behind";

    ASSERT_TRUE(item.setEnabled(true)) << "switching on twice rewrites the entry";
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false)) << "switching off with no entry is no failure";
}

TEST(LoginItemTest, FailureToWriteIsReported)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A file where the folder should be.
    QFile blocker(home.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LoginItem item(home.path() + "/autostart", "/usr/bin/tolvan");
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_FALSE(item.isEnabled());
}

struct ExecCase {
    const char* name;
    const char* path;
    const char* expected;
};

const ExecCase kExecCases[] = {
    { "plain", "/usr/bin/tolvan", R"("/usr/bin/tolvan")" },
    { "space", "/opt/My Apps/tolvan", R"("/opt/My Apps/tolvan")" },
    { "quote_and_dollar", R"(/a"b$c/tolvan)", R"("/a\\"b\\$c/tolvan")" },
    { "backquote", "/a`b/tolvan", R"("/a\\`b/tolvan")" },
    { "backslash", R"(/a\b/tolvan)", R"("/a\\\\b/tolvan")" },
    { "percent", "/a%u/tolvan", R"("/a%%u/tolvan")" },
};

class LoginItemExecTest : public testing::TestWithParam<ExecCase> { };

TEST_P(LoginItemExecTest, QuotesThePath)
{
    EXPECT_EQ(LoginItem::execValue(QString::fromUtf8(GetParam().path)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, LoginItemExecTest, testing::ValuesIn(kExecCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
