/*
 * Drives the project client against a real log file in a temporary folder and reads the file back
 * as JSON. Each client call appends one line, so a line's index is the position of the call that
 * wrote it. The client also carries state between calls: the distinct ID and the super properties
 * collected so far are written into later tracked events.
 */
#include "ProjectAnalyticsClientImpl.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AnalyticsLogFile.h"
#include "AnalyticsTestSupport.h"

namespace TolvanAnalytics {
namespace {

using nlohmann::json;

// Member order matters: m_path is computed from m_directory, and since members are destroyed in
// reverse, the client goes away before the folder it writes in.
class ProjectAnalyticsClientImplTest : public testing::Test {
protected:
    void SetUp() override
    {
        Testing::configureLogging();
        ASSERT_TRUE(m_directory.isValid());
        auto file = AnalyticsLogFile::open(m_path);
        ASSERT_TRUE(file) << file.error().message;
        // The client needs an opened file, so it sits in an optional and is built only once the
        // open has succeeded.
        m_client.emplace(std::move(file).value());
    }

    std::vector<json> lines() const { return Testing::readJsonLines(m_path); }

    QTemporaryDir m_directory;
    std::filesystem::path m_path { m_directory.filePath("analytics.jsonl").toStdString() };
    std::optional<ProjectAnalyticsClientImpl> m_client;
};

TEST_F(ProjectAnalyticsClientImplTest, EachCallIsOneLineWithWhatTheClientWasGiven)
{
    m_client->identify("user-1");
    m_client->removeProfileProperties({ "stale" });
    m_client->registerSuperProperties({ { "device_platform", AnalyticsPropertyValue("Linux") } });
    m_client->setProfileProperties({ { "$user_id", AnalyticsPropertyValue("user-1") } });
    m_client->unregisterSuperProperty("stale");
    m_client->track("app_launched", {});

    const auto written = lines();
    // Fatal, because the indexing below would run past the end if a call had written no line.
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(written[0]["call"], "identify");
    EXPECT_EQ(written[0]["user_id"], "user-1");
    EXPECT_EQ(written[1]["call"], "remove_profile_properties");
    EXPECT_EQ(written[1]["names"], json::array({ "stale" }));
    EXPECT_EQ(written[2]["call"], "register_super_properties");
    // A braced list made up of pairs that begin with a string becomes a JSON object, so this
    // expects {"device_platform": "Linux"} and not an array.
    EXPECT_EQ(written[2]["properties"], json({ { "device_platform", "Linux" } }));
    EXPECT_EQ(written[3]["call"], "set_profile_properties");
    EXPECT_EQ(written[3]["properties"], json({ { "$user_id", "user-1" } }));
    EXPECT_EQ(written[4]["call"], "unregister_super_property");
    EXPECT_EQ(written[4]["name"], "stale");
    EXPECT_EQ(written[5]["call"], "track");
    for (const auto& line : written)
        EXPECT_EQ(line["client"], "project");
}

// Super properties build up over calls: the first registration gives device_platform and old, the
// second adds direct_zorir_enabled without dropping them, and unregistering takes old away. The
// last event adds objects_count and its own device_platform, "mine", which wins over the
// registered "Linux".
TEST_F(ProjectAnalyticsClientImplTest, ATrackedEventCarriesTheSuperPropertiesUnderItsOwnAndTheDistinctID)
{
    m_client->track("app_installed", {});
    m_client->registerSuperProperties({ { "device_platform", AnalyticsPropertyValue("Linux") }, { "old", AnalyticsPropertyValue(1) } });
    m_client->registerSuperProperties({ { "direct_zorir_enabled", AnalyticsPropertyValue(false) } });
    m_client->unregisterSuperProperty("old");
    m_client->identify("user-2");
    m_client->track("search_reindexing_check", { { "objects_count", AnalyticsPropertyValue(10) }, { "device_platform", AnalyticsPropertyValue("mine") } });

    const auto written = lines();
    ASSERT_EQ(written.size(), 6u);
    // No identify call came first, so the ID is an explicit null. Reading a const JSON object with
    // [] requires the key to exist, so the line must contain user_id even then.
    EXPECT_EQ(written[0]["user_id"], nullptr);
    EXPECT_EQ(written[0]["properties"], json::object());
    EXPECT_EQ(written[5]["user_id"], "user-2");
    EXPECT_EQ(written[5]["properties"], json({
                                            { "device_platform", "mine" },
                                            { "direct_zorir_enabled", false },
                                            { "objects_count", 10 },
                                        }));
    // JSON comparison treats 10 and 10.0 as equal, so the equality check above would not notice an
    // integer written as a float.
    EXPECT_TRUE(written[5]["properties"]["objects_count"].is_number_integer());
}

} // namespace
} // namespace TolvanAnalytics
