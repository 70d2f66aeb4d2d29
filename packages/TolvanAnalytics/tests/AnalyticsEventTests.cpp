/*
 * Checks the typed property values, the predefined events and the merging of property maps. A
 * table of values runs through one parameterized test for kind and description; the plain tests
 * after it compare whole events or maps.
 */
#include <TolvanAnalytics/AnalyticsEvent.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

#include <cstdint>
#include <limits>

namespace TolvanAnalytics {
namespace {

enum class Kind { Text, Integer, Boolean };

struct ValueCase {
    const char* name;
    AnalyticsPropertyValue value;
    Kind kind;
    std::string description;
};

// googletest finds this by argument-dependent lookup, so a failure shows the row's name instead of
// the struct's raw bytes.
void PrintTo(const ValueCase& row, std::ostream* stream) { *stream << row.name; }

// Asks the accessors in turn; each gives null for a value of another kind. A value that is neither
// text nor integer must be a boolean, or the calling test fails here.
Kind kindOf(const AnalyticsPropertyValue& value)
{
    if (value.asText())
        return Kind::Text;
    if (value.asInteger())
        return Kind::Integer;
    EXPECT_NE(value.asBoolean(), nullptr);
    return Kind::Boolean;
}

// The first row guards a C++ pitfall: a string literal converts to bool by a standard conversion,
// which overload resolution prefers to a user-defined one to std::string. The int64 limits show
// that no digit is lost in the description.
const ValueCase kValueCases[] = {
    { "string_literal_is_text_not_boolean", "4.0.1", Kind::Text, "4.0.1" },
    { "empty_text", "", Kind::Text, "" },
    { "qt_text_as_utf8", QString::fromUtf8("Zürich"), Kind::Text, "Zürich" },
    { "int", 42, Kind::Integer, "42" },
    { "unsigned_int", 7u, Kind::Integer, "7" },
    { "smallest_int64", std::numeric_limits<std::int64_t>::min(), Kind::Integer, "-9223372036854775808" },
    { "largest_int64", std::numeric_limits<std::int64_t>::max(), Kind::Integer, "9223372036854775807" },
    { "true", true, Kind::Boolean, "true" },
    { "false", false, Kind::Boolean, "false" },
};

class AnalyticsPropertyValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(AnalyticsPropertyValueTest, KeepsItsKindAndDescribesItself)
{
    EXPECT_EQ(kindOf(GetParam().value), GetParam().kind);
    EXPECT_EQ(GetParam().value.description(), GetParam().description);
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AnalyticsPropertyValueTest, testing::ValuesIn(kValueCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AnalyticsEventTest, AppUpdatedCarriesThePreviousVersionAsText)
{
    EXPECT_EQ(AnalyticsEvent::appUpdated("4.0.1"),
        (AnalyticsEvent { "app_updated", { { "app_previous_version", AnalyticsPropertyValue("4.0.1") } } }));
}

TEST(AnalyticsEventTest, LaunchEventsHaveTheirNamesAndNoProperties)
{
    EXPECT_EQ(AnalyticsEvent::appInstalled(), (AnalyticsEvent { "app_installed", {} }));
    EXPECT_EQ(AnalyticsEvent::appLaunched(), (AnalyticsEvent { "app_launched", {} }));
    EXPECT_EQ(AnalyticsEvent::appSession(), (AnalyticsEvent { "app_session", {} }));
    // One shared event each, so an assignment is seen by every later reader.
    EXPECT_EQ(&AnalyticsEvent::appLaunched(), &AnalyticsEvent::appLaunched());
}

TEST(AnalyticsEventTest, ErrorPropertiesHoldTheMessage)
{
    // Only the message is expected in the properties, not the error code.
    EXPECT_EQ(AnalyticsEvent::error(Platform::posixError(ENOSPC, "No space left on device")),
        (AnalyticsProperties { { "error", AnalyticsPropertyValue("No space left on device") } }));
}

TEST(AnalyticsEventTest, MergingWritesEverySecondEntryOverTheFirstAbsentValuesIncluded)
{
    const AnalyticsProperties first {
        { "kept", AnalyticsPropertyValue(1) },
        { "replaced", AnalyticsPropertyValue("old") },
        { "cleared", AnalyticsPropertyValue(true) },
        { "absent_in_first", std::nullopt },
    };
    // The absent "cleared" replaces true and stays in the result as an entry, so whoever reads the
    // merged map can still see that the key was cleared.
    const AnalyticsProperties second {
        { "replaced", AnalyticsPropertyValue("new") },
        { "cleared", std::nullopt },
        { "added", AnalyticsPropertyValue(false) },
    };

    EXPECT_EQ(merging(first, second), (AnalyticsProperties {
                                          { "added", AnalyticsPropertyValue(false) },
                                          { "absent_in_first", std::nullopt },
                                          { "cleared", std::nullopt },
                                          { "kept", AnalyticsPropertyValue(1) },
                                          { "replaced", AnalyticsPropertyValue("new") },
                                      }));
}

} // namespace
} // namespace TolvanAnalytics
