#include <TolvanApp/Shell/LaunchBookkeeping.h>

#include "ShellTestSupport.h"

#include <Platform/BuildInfo.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

struct Case {
    const char* name;
    std::optional<const char*> stored;
    const char* running;
    ShellTesting::EventLog expected;
};

const Case kCases[] = {
    { "nothing_stored", std::nullopt, "4.1.0", { "event app_installed", "event app_launched" } },
    { "update", "4.0.2", "4.1.0",
        { "event app_updated app_previous_version=4.0.2", "event app_launched" } },
    { "major_only_keeps_its_text", "4", "4.1.0",
        { "event app_updated app_previous_version=4", "event app_launched" } },
    { "prerelease_of_the_same_version", "4.1.0-beta.2", "4.1.0",
        { "event app_updated app_previous_version=4.1.0-beta.2", "event app_launched" } },
    { "same_version", "4.1.0", "4.1.0", { "event app_launched" } },
    { "same_precedence_other_text", "4.1", "4.1.0", { "event app_launched" } },
    { "older_build_over_newer", "4.2.0", "4.1.0", { "event app_launched" } },
};

class LaunchBookkeepingTest : public testing::TestWithParam<Case> { };

TEST_P(LaunchBookkeepingTest, LogsTheLaunch)
{
    ShellTesting::EventLog log;
    ShellTesting::RecordingAnalytics analytics(log);
    std::optional<SemanticVersion> stored;
    if (GetParam().stored)
        stored = SemanticVersion::parse(*GetParam().stored);
    logLaunch(analytics, stored, *SemanticVersion::parse(GetParam().running));
    EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, LaunchBookkeepingTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RunningVersionTest, IsTheBuildsVersion)
{
    EXPECT_EQ(runningVersion().text().toStdString(), std::string(Platform::kShortVersion));
}

} // namespace
} // namespace Tolvan
