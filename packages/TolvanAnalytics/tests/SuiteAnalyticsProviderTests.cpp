/*
 * Checks what the suite provider passes to its client and what it does to the defaults it is
 * given. A recording client writes the calls to a journal, and the tests compare the full list, so
 * order and number count too. User properties go out twice, once together with their types kept
 * and once each as text. Constructing a provider also registers a default value, which is tested
 * with separate defaults objects.
 */
#include <TolvanAnalytics/SuiteAnalyticsProvider.h>

#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"

namespace TolvanAnalytics {
namespace {

using Testing::Journal;
using Testing::RecordingSuiteClient;

class SuiteAnalyticsProviderTest : public testing::Test {
protected:
    // The journal and the defaults come before the provider because its initializer uses both, and
    // members are initialized in declaration order.
    Journal m_journal;
    Platform::UserDefaultsImpl m_standard;
    SuiteAnalyticsProvider m_provider { m_standard, std::make_unique<RecordingSuiteClient>(m_journal) };
};

// The single default-parameters call keeps the kinds, so 12 stays a number there, while the user
// property calls carry text: 12 becomes "12" and true becomes "true". The absent stale appears in
// both forms, as absent and as none, so that an earlier value can be cleared.
TEST_F(SuiteAnalyticsProviderTest, UserPropertiesBecomeDefaultParametersAndTextUserProperties)
{
    m_provider.setUserProperties({
        { "direct_zorir_enabled", true },
        { "app_distribution_type", "AppStore" },
        { "objects_count", 12 },
        { "stale", std::nullopt },
    });

    EXPECT_EQ(m_journal.entries(),
        (std::vector<std::string> {
            R"(setDefaultEventParameters({app_distribution_type: "AppStore", direct_zorir_enabled: true, objects_count: 12, stale: absent}))",
            R"(setUserProperty(app_distribution_type, "AppStore"))",
            R"(setUserProperty(direct_zorir_enabled, "true"))",
            R"(setUserProperty(objects_count, "12"))",
            "setUserProperty(stale, none)",
        }));
}

// Unlike the project provider, which leaves absent event values out, this one hands method on as
// absent and lets the client decide how to write it.
TEST_F(SuiteAnalyticsProviderTest, EventsAndTheUserIDPassThroughWithAbsentValuesKept)
{
    m_provider.setUserID("user-1");
    m_provider.logEvent("search_reindexing_error", { { "method", std::nullopt }, { "message", "Busy" } });

    EXPECT_EQ(m_journal.entries(), (std::vector<std::string> {
                                       "setUserID(user-1)",
                                       R"(logEvent(search_reindexing_error, {message: "Busy", method: absent}))",
                                   }));
}

// Registered defaults are a fallback layer below stored values. With nothing stored, constructing
// the provider makes the key read true; with false stored beforehand, it goes on reading false.
TEST(SuiteAnalyticsProviderRegistrationTest, RegistersCrashOnExceptionsWithoutOverridingTheUsersValue)
{
    Journal journal;
    Platform::UserDefaultsImpl untouched;
    SuiteAnalyticsProvider first(untouched, std::make_unique<RecordingSuiteClient>(journal));
    EXPECT_EQ(untouched.value(SuiteAnalyticsProvider::kCrashOnExceptionsKey), Platform::DefaultsValue(true));

    Platform::UserDefaultsImpl chosen;
    // Stored before the provider exists, so the constructor runs against a choice already made and
    // must leave it alone.
    chosen.set(SuiteAnalyticsProvider::kCrashOnExceptionsKey, false);
    SuiteAnalyticsProvider second(chosen, std::make_unique<RecordingSuiteClient>(journal));
    EXPECT_EQ(chosen.value(SuiteAnalyticsProvider::kCrashOnExceptionsKey), Platform::DefaultsValue(false));
    // Registered, not stored: removing the user's value shows the default.
    chosen.remove(SuiteAnalyticsProvider::kCrashOnExceptionsKey);
    // Had the constructor skipped registration because a value was present, the key would read as
    // missing here instead of true.
    EXPECT_EQ(chosen.value(SuiteAnalyticsProvider::kCrashOnExceptionsKey), Platform::DefaultsValue(true));
}

} // namespace
} // namespace TolvanAnalytics
