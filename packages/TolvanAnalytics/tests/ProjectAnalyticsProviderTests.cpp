/*
 * Checks how the project provider translates provider calls into client calls, using a recording
 * client and comparing the whole journal. Comparing complete lists pins the order of calls and
 * rules out extra ones, besides checking their arguments. One user ID or one set of user
 * properties fans out into several client calls, while an event becomes a single track call.
 */
#include <TolvanAnalytics/ProjectAnalyticsProvider.h>

#include <gtest/gtest.h>

#include <ostream>

#include "AnalyticsTestSupport.h"

namespace TolvanAnalytics {
namespace {

using Testing::Journal;
using Testing::RecordingProjectClient;

class ProjectAnalyticsProviderTest : public testing::Test {
protected:
    // Declared before the provider because the recording client inside it keeps a reference to
    // this journal, which must be built first and destroyed last.
    Journal m_journal;
    ProjectAnalyticsProvider m_provider { std::make_unique<RecordingProjectClient>(m_journal) };
};

// One ID reaches the client twice: as the identity itself and, under $user_id, as a property of
// the profile.
TEST_F(ProjectAnalyticsProviderTest, TheUserIDIdentifiesTheUserAndBecomesAProfileProperty)
{
    m_provider.setUserID("user-1");

    EXPECT_EQ(m_journal.entries(), (std::vector<std::string> {
                                       "identify(user-1)",
                                       R"(setProfileProperties({$user_id: "user-1"}))",
                                   }));
}

// The absent method disappears entirely instead of being sent as null. Entries are recorded in key
// order, so count precedes message although the test passes message first.
TEST_F(ProjectAnalyticsProviderTest, AnEventLeavesAbsentValuesOut)
{
    m_provider.logEvent("search_error", { { "message", "Index locked" }, { "method", std::nullopt }, { "count", 2 } });

    EXPECT_EQ(m_journal.entries(), (std::vector<std::string> { R"(track(search_error, {count: 2, message: "Index locked"}))" }));
}

// One row of the table: the properties handed to the provider and the exact journal they must
// produce.
struct UserPropertiesCase {
    const char* name;
    AnalyticsProperties properties;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for a parameter,
// instead of a dump of its bytes.
void PrintTo(const UserPropertiesCase& row, std::ostream* stream) { *stream << row.name; }

// Each row expects the same sequence: one unregister call per absent key, one removal naming all
// absent keys, then one register and one set call with the values present. With a and b both
// absent that makes two unregister calls, removal of [a, b], and two calls with {}. The last three
// calls are made even when they have nothing to carry.
const UserPropertiesCase kUserPropertiesCases[] = {
    { "absent_value_is_unregistered_and_removed_present_one_set",
        { { "direct_zorir_enabled", std::nullopt }, { "app_distribution_type", "AppStore" } },
        {
            "unregisterSuperProperty(direct_zorir_enabled)",
            "removeProfileProperties([direct_zorir_enabled])",
            R"(registerSuperProperties({app_distribution_type: "AppStore"}))",
            R"(setProfileProperties({app_distribution_type: "AppStore"}))",
        } },
    { "empty_dictionary_still_removes_registers_and_sets_nothing",
        {},
        { "removeProfileProperties([])", "registerSuperProperties({})", "setProfileProperties({})" } },
    { "every_kind_keeps_its_kind",
        { { "text", "a" }, { "number", 7 }, { "flag", false } },
        {
            "removeProfileProperties([])",
            R"(registerSuperProperties({flag: false, number: 7, text: "a"}))",
            R"(setProfileProperties({flag: false, number: 7, text: "a"}))",
        } },
    { "only_absent_values",
        { { "a", std::nullopt }, { "b", std::nullopt } },
        {
            "unregisterSuperProperty(a)",
            "unregisterSuperProperty(b)",
            "removeProfileProperties([a, b])",
            "registerSuperProperties({})",
            "setProfileProperties({})",
        } },
};

class ProjectAnalyticsProviderUserPropertiesTest : public testing::TestWithParam<UserPropertiesCase> {};

TEST_P(ProjectAnalyticsProviderUserPropertiesTest, ReachTheClientInTheFixedSequence)
{
    // Each row gets a fresh journal and provider, so no calls carry over from the row before.
    Journal journal;
    ProjectAnalyticsProvider provider(std::make_unique<RecordingProjectClient>(journal));

    provider.setUserProperties(GetParam().properties);

    EXPECT_EQ(journal.entries(), GetParam().expected);
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProjectAnalyticsProviderUserPropertiesTest, testing::ValuesIn(kUserPropertiesCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanAnalytics
