#include <TolvanApp/Shell/ApplicationBus.h>

#include <TolvanCore/CoreConfiguration.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace Tolvan {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope, putting back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class ProfileServiceNameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_root = fs::path(m_folder.path().toStdString());
        fs::create_directories(m_root / "one" / "Tolvan");
        fs::create_directories(m_root / "two" / "Tolvan");
        fs::create_directory_symlink(m_root / "one", m_root / "link");
    }

    QTemporaryDir m_folder;
    fs::path m_root;
};

TEST_F(ProfileServiceNameTest, IsABusNameOfSixteenHexDigits)
{
    const QString name = Bus::profileServiceName(m_root / "one" / "Tolvan" / "Tolvan.db");
    EXPECT_TRUE(QRegularExpression("^app\\.tolvan\\.Tolvan\\.Profile_[0-9a-f]{16}$").match(name).hasMatch())
        << name.toStdString();
}

TEST_F(ProfileServiceNameTest, EverySpellingOfOneStoreGivesOneNameAndOtherStoresAnother)
{
    const QString one = Bus::profileServiceName(m_root / "one" / "Tolvan" / "Tolvan.db");
    EXPECT_EQ(Bus::profileServiceName(m_root / "one" / "." / "Tolvan" / "Tolvan.db"), one);
    EXPECT_EQ(Bus::profileServiceName(m_root / "two" / ".." / "one" / "Tolvan" / "Tolvan.db"), one);
    EXPECT_EQ(Bus::profileServiceName(m_root / "link" / "Tolvan" / "Tolvan.db"), one) << "a linked home is one profile";
    EXPECT_NE(Bus::profileServiceName(m_root / "two" / "Tolvan" / "Tolvan.db"), one);
    EXPECT_NE(Bus::profileServiceName(m_root / "one" / "Tolvan" / "Other.db"), one);
    // A profile never started yet has no folder: its name is still the one
    // it will hold.
    EXPECT_EQ(Bus::profileServiceName(m_root / "new" / "Tolvan" / "Tolvan.db"),
        Bus::profileServiceName(m_root / "new" / "." / "Tolvan" / "Tolvan.db"));
}

TEST_F(ProfileServiceNameTest, TheCommandLineAsksTheProfileItsEnvironmentNamesWithoutMakingFolders)
{
    ScopedVariable home("HOME", (m_root / "two").string());
    {
        ScopedVariable dataHome("XDG_DATA_HOME", (m_root / "one").string());
        EXPECT_EQ(Bus::currentProfileServiceName(), Bus::profileServiceName(m_root / "one" / "Tolvan" / "Tolvan.db"));
    }
    {
        ScopedVariable dataHome("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(Bus::currentProfileServiceName(),
            Bus::profileServiceName(m_root / "two" / ".local" / "share" / "Tolvan" / "Tolvan.db"));
        EXPECT_FALSE(fs::exists(m_root / "two" / ".local")) << "asking made the profile's folder";
    }
    {
        ScopedVariable dataHome("XDG_DATA_HOME", std::nullopt);
        ScopedVariable noHome("HOME", std::nullopt);
        EXPECT_TRUE(Bus::currentProfileServiceName().isEmpty());
    }
}

TEST_F(ProfileServiceNameTest, TheRunningProgramAndTheCommandLineAgreeOnTheName)
{
    ScopedVariable dataHome("XDG_DATA_HOME", (m_root / "link").string());
    const auto made = TolvanCore::makeStoreLocation(m_root / "link");
    ASSERT_TRUE(made);
    EXPECT_EQ(Bus::profileServiceName(*made), Bus::currentProfileServiceName());
}

} // namespace
} // namespace Tolvan
