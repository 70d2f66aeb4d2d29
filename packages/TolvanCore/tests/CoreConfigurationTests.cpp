#include "StoreTestModel.h"

#include <TolvanCore/CoreConfiguration.h>

#include <Platform/ObjectStoreError.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace TolvanCore {
namespace {

namespace fs = std::filesystem;
using StoreTesting::fileMode;

class StoreLocationTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    fs::path root() const { return fs::path(folder.path().toStdString()); }

    QTemporaryDir folder;
};

TEST_F(StoreLocationTest, MakesMissingFoldersPrivate)
{
    const fs::path support = root() / "data" / "share";
    auto location = makeStoreLocation(support);
    ASSERT_TRUE(location) << location.error().message;
    EXPECT_EQ(*location, support / "Tolvan" / "Tolvan.db");
    EXPECT_EQ(fileMode(support / "Tolvan"), 0700);
    EXPECT_EQ(fileMode(support), 0700);
    EXPECT_FALSE(fs::exists(*location)) << "the store makes its own file";
}

TEST_F(StoreLocationTest, NarrowsAnExistingFolderAndKeepsItsFiles)
{
    fs::create_directories(root() / "Tolvan");
    fs::permissions(root() / "Tolvan", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    std::ofstream(root() / "Tolvan" / "Tolvan.db") << "kept";
    auto location = makeStoreLocation(root());
    ASSERT_TRUE(location) << location.error().message;
    EXPECT_EQ(fileMode(root() / "Tolvan"), 0700);
    EXPECT_EQ(fs::file_size(*location), 4u);
}

TEST_F(StoreLocationTest, AFileInTheFoldersPlaceIsAnErrorAndIsKept)
{
    std::ofstream(root() / "Tolvan") << "not a folder";
    auto location = makeStoreLocation(root());
    ASSERT_FALSE(location);
    EXPECT_TRUE(Platform::hasCode(location.error(), Platform::ObjectStoreErrorCode::Io));
    EXPECT_TRUE(fs::is_regular_file(root() / "Tolvan"));
}

// Sets the variables for the test's length and restores them after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnvironment() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

struct SupportCase {
    const char* name;
    const char* dataHome;
    const char* home;
    std::optional<fs::path> expected;
};

void PrintTo(const SupportCase& row, std::ostream* out) { *out << row.name; }

const SupportCase kSupportCases[] = {
    { "absolute_data_home", "/srv/data", "/home/u", fs::path("/srv/data") },
    { "relative_data_home_is_ignored", "data", "/home/u", fs::path("/home/u/.local/share") },
    { "empty_data_home_is_ignored", "", "/home/u", fs::path("/home/u/.local/share") },
    { "unset_data_home", nullptr, "/home/u", fs::path("/home/u/.local/share") },
    { "no_absolute_folder_at_all", nullptr, "relative", std::nullopt },
    { "nothing_set", nullptr, nullptr, std::nullopt },
};

class ApplicationSupportTest : public testing::TestWithParam<SupportCase> { };

TEST_P(ApplicationSupportTest, FollowsTheDataHomeRules)
{
    ScopedEnvironment dataHome("XDG_DATA_HOME", GetParam().dataHome);
    ScopedEnvironment home("HOME", GetParam().home);
    auto directory = applicationSupportDirectory();
    if (GetParam().expected) {
        ASSERT_TRUE(directory) << directory.error().message;
        EXPECT_EQ(*directory, *GetParam().expected);
    } else {
        EXPECT_FALSE(directory);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationSupportTest, testing::ValuesIn(kSupportCases),
    [](const auto& row) { return std::string(row.param.name); });

using StoreLocationDeathTest = StoreLocationTest;

TEST_F(StoreLocationDeathTest, UnmakeableLocationIsFatal)
{
    std::ofstream(root() / "Tolvan") << "not a folder";
    const std::string dataHome = root().string();
    EXPECT_DEATH(
        {
            ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            (void)storeLocation();
        },
        "Error creating store URL: .+");
}

TEST_F(StoreLocationTest, StoreLocationUsesTheDataHome)
{
    ScopedEnvironment dataHome("XDG_DATA_HOME", root().c_str());
    EXPECT_EQ(storeLocation(), root() / "Tolvan" / "Tolvan.db");
    EXPECT_EQ(fileMode(root() / "Tolvan"), 0700);
}

} // namespace
} // namespace TolvanCore
