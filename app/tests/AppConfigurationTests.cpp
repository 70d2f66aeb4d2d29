/*
 * Checks where the application's store lies and that asking for its path creates a folder open to
 * its owner alone. The fixture points XDG_DATA_HOME at a temporary folder before a test and puts
 * the old environment back afterwards.
 */
#include <TolvanApp/AppConfiguration.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

namespace Tolvan {
namespace {

// XDG_DATA_HOME pointed at a folder of the test's own while it runs.
class AppConfigurationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dataHome.isValid());
        m_previous = qgetenv("XDG_DATA_HOME");
        // qgetenv() gives an empty array both for an unset variable and for an empty one; this
        // flag tells TearDown() which of the two to restore.
        m_hadPrevious = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    }

    void TearDown() override
    {
        if (m_hadPrevious)
            qputenv("XDG_DATA_HOME", m_previous);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QTemporaryDir m_dataHome;
    QByteArray m_previous;
    bool m_hadPrevious { false };
};

TEST_F(AppConfigurationTest, StoreURLMakesItsFolder)
{
    const std::filesystem::path store = AppConfiguration::storeURL();
    EXPECT_EQ(store.filename(), "Tolvan.db");
    EXPECT_EQ(store.parent_path().filename(), "Tolvan");
    EXPECT_EQ(store.parent_path().parent_path(), std::filesystem::path(m_dataHome.path().toStdString()));
    struct stat status {};
    ASSERT_EQ(::stat(store.parent_path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700U) << "the folder holds clipboard content";
    // The second call finds the folder already there and must still give the same path.
    EXPECT_EQ(AppConfiguration::storeURL(), store);
}

} // namespace
} // namespace Tolvan
