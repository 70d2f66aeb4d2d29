/*
 * Checks the local notification value: the ids it generates, how its user info is kept as binary
 * property list bytes and read back, what counts as equal, and the calendar reckoning used by date
 * triggers. The user info tests build a notification through withUserInfo() and then read
 * userInfoData or overwrite it directly, so that stored bytes and decoded dictionary can be judged
 * apart. The calendar tests run one body over a table of instants and finish with calendars that
 * must report a problem.
 */
#include "NotificationFixtures.h"

#include <TolvanNotifications/LocalNotification.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <limits>

namespace TolvanNotifications {
namespace {

using Platform::PropertyList;
using Platform::PropertyListArray;
using Platform::PropertyListDictionary;

LocalNotification withUserInfo(PropertyListDictionary userInfo)
{
    return LocalNotification::make({ .title = "t", .trigger = LocalNotification::AfterTimeInterval { 1 },
        .userInfo = std::move(userInfo) });
}

TEST(LocalNotificationTest, GeneratedIdsDifferAndAreUpperCaseUuids)
{
    const auto first = withUserInfo({}).id;
    const auto second = withUserInfo({}).id;
    EXPECT_NE(first, second);
    const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    for (const auto& id : { first, second })
        EXPECT_TRUE(form.match(QString::fromStdString(id)).hasMatch()) << id;
}

TEST(LocalNotificationTest, EmptyUserInfoIsStoredAndReadsEmpty)
{
    const auto notification = withUserInfo({});
    // Stops the test here if the bytes are absent, because the next line dereferences them.
    ASSERT_TRUE(notification.userInfoData);
    EXPECT_TRUE(notification.userInfoData->startsWith("bplist00"));
    EXPECT_TRUE(notification.userInfo().empty());
}

TEST(LocalNotificationTest, EveryKindOfUserInfoRoundTrips)
{
    // The byte array is given its length of 2 explicitly: its first byte is zero, and a length
    // measured from the string would be 0. The integers are the two ends of the signed 64-bit
    // range, and the list nests a dictionary to reach a second level.
    const PropertyListDictionary userInfo {
        { "text", "Grüße" },
        { "min", std::numeric_limits<std::int64_t>::min() },
        { "max", std::numeric_limits<std::int64_t>::max() },
        { "real", -2.5 },
        { "flag", true },
        { "when", Platform::Date { Fixtures::kBerlinMorning } },
        { "bytes", QByteArray("\x00\xff", 2) },
        { "list", PropertyListArray { 1, PropertyListDictionary { { "deep", "yes" } } } },
    };
    const auto notification = withUserInfo(userInfo);
    EXPECT_EQ(notification.userInfo(), userInfo);
    const auto decoded = LocalNotification::fromJson(notification.json().value());
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_EQ(decoded.value().userInfo(), userInfo);
}

TEST(LocalNotificationTest, UserInfoWithADateThePropertyListCannotHoldIsAbsent)
{
    // 2100-01-01: the one kind of value this user info cannot serialise.
    const auto notification = withUserInfo({ { "when", Platform::Date { 3'155'673'600.0 } } });
    // The failure stays confined to the user info: the bytes are absent, reading gives an empty
    // dictionary, and the notification can still be encoded as JSON.
    EXPECT_FALSE(notification.userInfoData);
    EXPECT_TRUE(notification.userInfo().empty());
    EXPECT_TRUE(notification.json().hasValue());
}

TEST(LocalNotificationTest, UnreadableUserInfoOrArrayRootReadsEmpty)
{
    auto notification = withUserInfo({});
    notification.userInfoData = QByteArray("{\"not\":\"a plist\"}");
    EXPECT_TRUE(notification.userInfo().empty());
    // These bytes are a well-formed property list, but the root is an array, so there is no
    // dictionary to return.
    notification.userInfoData = Platform::writeBinaryPropertyList(PropertyList(PropertyListArray { "a" }));
    EXPECT_TRUE(notification.userInfo().empty());
}

TEST(LocalNotificationTest, EqualityCoversTheTriggersCalendar)
{
    const auto first = Fixtures::full();
    auto second = first;
    EXPECT_EQ(first, second);
    // full() uses a calendar whose value here is 4. The date itself stays the same, so only the
    // calendar can make the two differ.
    std::get<LocalNotification::AtDate>(second.trigger).calendar.minimumDaysInFirstWeek = 1;
    EXPECT_NE(first, second);
    second = first;
    // One trailing byte is enough to break equality.
    second.userInfoData->append('\0');
    EXPECT_NE(first, second);
}

// `seconds` counts from the start of 2001 in UTC and may be fractional or negative.
struct ComponentsCase {
    const char* name;
    Calendar calendar;
    double seconds;
    DateComponents expected;
};

// The base instant is 09:15:30.7 UTC. Berlin adds one hour; the Tokyo row adds ten hours to the
// instant and nine for the zone, which gives 04:15:30 on the 18th. For -0.5 the seconds round down
// to -1, hence 23:59:59 on the last day of 2000; rounding towards zero would give midnight of
// 2001.
const ComponentsCase kComponentsCases[] = {
    { "berlin_fraction_dropped", Fixtures::berlin(), Fixtures::kBerlinMorning, { 2026, 12, 17, 10, 15, 30 } },
    { "utc", Calendar { "Gregorian", "UTC", 1, 1 }, Fixtures::kBerlinMorning, { 2026, 12, 17, 9, 15, 30 } },
    { "tokyo_next_day", Calendar { "Gregorian", "Asia/Tokyo", 1, 1 }, Fixtures::kBerlinMorning + 10 * 3600,
        { 2026, 12, 18, 4, 15, 30 } },
    { "julian_is_thirteen_days_behind", Calendar { "Julian", "UTC", 1, 1 }, Fixtures::kBerlinMorning,
        { 2026, 12, 4, 9, 15, 30 } },
    { "before_reference_date_floors", Calendar { "Gregorian", "UTC", 1, 1 }, -0.5, { 2000, 12, 31, 23, 59, 59 } },
};

class CalendarComponentsTest : public testing::TestWithParam<ComponentsCase> {};

TEST_P(CalendarComponentsTest, Reckons)
{
    EXPECT_EQ(GetParam().calendar.components(Platform::Date { GetParam().seconds }), GetParam().expected);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CalendarComponentsTest, testing::ValuesIn(kComponentsCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CalendarTest, CurrentIsUsableAndProblemsAreNamed)
{
    EXPECT_EQ(Calendar::current().problem(), std::nullopt);
    // Each of these calendars has one bad field among good ones, so a reported problem can come
    // only from that field.
    EXPECT_TRUE(Calendar({ "Discworld", "UTC", 1, 1 }).problem());
    EXPECT_TRUE(Calendar({ "Gregorian", "Nowhere/Town", 1, 1 }).problem());
    EXPECT_TRUE(Calendar({ "Gregorian", "UTC", 0, 1 }).problem());
    EXPECT_TRUE(Calendar({ "Gregorian", "UTC", 1, 8 }).problem());
}

} // namespace
} // namespace TolvanNotifications
