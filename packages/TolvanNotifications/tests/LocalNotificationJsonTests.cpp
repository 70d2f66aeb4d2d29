/*
 * Pins down the JSON form of LocalNotification in both directions. Golden cases compare the
 * writer's bytes with stored fixtures and read them back, also with the keys reordered. Reader
 * cases each make one edit to the full fixture and expect either success or a given error kind and
 * coding path. The remaining tests cover values that cannot be written, input that is not JSON,
 * and a round trip of values outside the fixtures.
 */
#include "NotificationFixtures.h"

#include <TolvanNotifications/LocalNotification.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace TolvanNotifications {
namespace {

using Json = nlohmann::ordered_json;

// The name serves both as the fixture's file name without ".json" and as the test's suffix. The
// value comes from a function, so it is built when a test runs and not while the static table is
// set up.
struct GoldenCase {
    const char* name;
    std::function<LocalNotification()> make;
};

const GoldenCase kGoldenCases[] = {
    { "minimal", Fixtures::minimal },
    { "full", Fixtures::full },
    { "critical", Fixtures::critical },
    { "interval", Fixtures::interval },
};

// The same object with every object's keys in reverse order.
Json reversedKeys(const Json& value)
{
    // Anything but an object comes back as it is, arrays included, so the recursion goes through
    // nested objects only.
    if (!value.is_object())
        return value;
    Json result = Json::object();
    std::vector<std::pair<std::string, Json>> entries;
    for (const auto& [key, item] : value.items())
        entries.emplace_back(key, reversedKeys(item));
    // This works because ordered_json keeps insertion order: a, b goes in as b, a and is dumped
    // that way. Plain nlohmann::json would sort the keys again.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        result[it->first] = it->second;
    return result;
}

class GoldenJsonTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenJsonTest, WriterBytesEqualTheFixture)
{
    const QByteArray fixture = Fixtures::readFixture(std::string(GetParam().name) + ".json");
    // Stops on an unreadable fixture, which would otherwise show up as a confusing difference in
    // the bytes.
    ASSERT_FALSE(fixture.isEmpty()) << "fixture missing";
    const auto written = GetParam().make().json();
    ASSERT_TRUE(written.hasValue()) << written.error().message;
    // Compares text and not parsed JSON, so key order, spacing and number format are part of the
    // contract.
    EXPECT_EQ(written.value().toStdString(), fixture.toStdString());
}

TEST_P(GoldenJsonTest, ReadingTheFixtureWithKeysReorderedGivesAnEqualValue)
{
    const QByteArray fixture = Fixtures::readFixture(std::string(GetParam().name) + ".json");
    const auto reordered = QByteArray::fromStdString(reversedKeys(Json::parse(fixture.toStdString())).dump());
    // Makes sure the reordering changed something; equal bytes would make the second pass a repeat
    // of the first.
    ASSERT_NE(reordered, fixture);
    for (const QByteArray& bytes : { fixture, reordered }) {
        const auto decoded = LocalNotification::fromJson(bytes);
        ASSERT_TRUE(decoded.hasValue()) << decoded.error().description;
        EXPECT_EQ(decoded.value(), GetParam().make());
    }
}

// The names become part of the test names, for which googletest accepts letters, digits and
// underscores and requires them to be unique.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenJsonTest, testing::ValuesIn(kGoldenCases),
    [](const auto& row) { return std::string(row.param.name); });

// One edit and its expected outcome. The path lists the keys from the root down to the failing
// value and is empty when the root itself is wrong. Without a description, the message is not
// compared.
struct ReaderCase {
    const char* name;
    // Applied to the full fixture's JSON before reading.
    std::function<void(Json&)> edit;
    std::optional<DecodingError::Kind> kind; // nothing: reads
    std::vector<std::string> codingPath;
    const char* description = nullptr;
};

using Kind = DecodingError::Kind;
const char* const kInvalidKeys = "Invalid number of keys found, expected one.";

// A missing required key gives keyNotFound, a wrong JSON type typeMismatch, and a right type with
// an unusable value dataCorrupted. Null counts as absent for optional keys such as badge, but is a
// type mismatch for subtitle. 18446744073709551616 is 2^64, one more than 64 unsigned bits can
// hold. A trigger needs exactly one known case: the full fixture already has "date", so adding
// "afterTimeInterval" makes two, while an unknown key such as "weekly" is not counted. Calendar
// faults are reported at "calendar", not at the key inside it.
const ReaderCase kReaderCases[] = {
    { "no_subtitle", [](Json& j) { j.erase("subtitle"); }, Kind::keyNotFound, { "subtitle" } },
    { "empty_subtitle_reads", [](Json& j) { j["subtitle"] = ""; }, std::nullopt, {} },
    { "subtitle_null", [](Json& j) { j["subtitle"] = nullptr; }, Kind::typeMismatch, { "subtitle" } },
    { "title_a_number", [](Json& j) { j["title"] = 3; }, Kind::typeMismatch, { "title" } },
    { "badge_null_is_absent", [](Json& j) { j["badge"] = nullptr; }, std::nullopt, {} },
    { "badge_minus_one", [](Json& j) { j["badge"] = -1; }, Kind::dataCorrupted, { "badge" } },
    { "badge_fraction", [](Json& j) { j["badge"] = 1.5; }, Kind::dataCorrupted, { "badge" } },
    { "badge_two_to_the_64", [](Json& j) { j["badge"] = Json::parse("18446744073709551616"); }, Kind::dataCorrupted,
        { "badge" } },
    { "badge_text", [](Json& j) { j["badge"] = "1"; }, Kind::typeMismatch, { "badge" } },
    { "trigger_empty", [](Json& j) { j["trigger"] = Json::object(); }, Kind::typeMismatch, { "trigger" }, kInvalidKeys },
    { "trigger_both_cases",
        [](Json& j) { j["trigger"]["afterTimeInterval"] = Json { { "_0", 5 } }; }, Kind::typeMismatch, { "trigger" },
        kInvalidKeys },
    { "trigger_interval_and_unknown_key_reads",
        [](Json& j) { j["trigger"] = Json { { "afterTimeInterval", { { "_0", 5 } } }, { "weekly", true } }; },
        std::nullopt, {} },
    { "trigger_missing", [](Json& j) { j.erase("trigger"); }, Kind::keyNotFound, { "trigger" } },
    { "interval_without_value", [](Json& j) { j["trigger"] = Json { { "afterTimeInterval", Json::object() } }; },
        Kind::keyNotFound, { "trigger", "afterTimeInterval", "_0" } },
    { "sound_default_and_critical",
        [](Json& j) { j["sound"]["system"]["_0"]["critical"] = Json::object(); }, Kind::typeMismatch,
        { "sound", "system", "_0" }, kInvalidKeys },
    { "critical_with_content_reads",
        [](Json& j) { j["sound"]["system"]["_0"] = Json { { "critical", { { "volume", 1 } } } }; }, std::nullopt, {} },
    { "sound_null_is_absent", [](Json& j) { j["sound"] = nullptr; }, std::nullopt, {} },
    { "user_info_bad_base64", [](Json& j) { j["userInfoData"] = "not*base64"; }, Kind::dataCorrupted,
        { "userInfoData" } },
    { "user_info_unpadded", [](Json& j) { j["userInfoData"] = "YQ"; }, Kind::dataCorrupted, { "userInfoData" } },
    { "unknown_calendar_system",
        [](Json& j) { j["trigger"]["date"]["calendar"]["identifier"] = "Discworld"; }, Kind::dataCorrupted,
        { "trigger", "date", "calendar" } },
    { "unknown_time_zone",
        [](Json& j) { j["trigger"]["date"]["calendar"]["timeZone"] = "Mars/Olympus"; }, Kind::dataCorrupted,
        { "trigger", "date", "calendar" } },
    { "extra_top_level_key_reads", [](Json& j) { j["future"] = 1; }, std::nullopt, {} },
    { "root_an_array", [](Json& j) { j = Json::array(); }, Kind::typeMismatch, {} },
};

class LocalNotificationReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(LocalNotificationReaderTest, ReadsOrFailsWithKindAndPath)
{
    // Parsed afresh for each case, so one edit cannot leak into the next.
    Json json = Json::parse(Fixtures::readFixture("full.json").toStdString());
    GetParam().edit(json);
    const auto decoded = LocalNotification::fromJson(QByteArray::fromStdString(json.dump()));
    if (!GetParam().kind) {
        EXPECT_TRUE(decoded.hasValue()) << decoded.error().description;
        return;
    }
    // Must stop here on success, because the checks below read the error.
    ASSERT_FALSE(decoded.hasValue());
    EXPECT_EQ(decoded.error().kind, *GetParam().kind) << decoded.error().description;
    EXPECT_EQ(decoded.error().codingPath, GetParam().codingPath);
    if (GetParam().description) {
        EXPECT_EQ(decoded.error().description, GetParam().description);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalNotificationReaderTest, testing::ValuesIn(kReaderCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LocalNotificationJsonTest, AbsentOptionalsAreNotWrittenAndNullsReadAsAbsent)
{
    // Checks for the keys themselves: an optional written as null would pass a check of its value
    // but still break the format.
    const Json written = Json::parse(Fixtures::minimal().json().value().toStdString());
    for (const char* key : { "badge", "sound", "categoryId", "userInfoData" })
        EXPECT_FALSE(written.contains(key)) << key;
    auto withNulls = Fixtures::full();
    Json json = Json::parse(withNulls.json().value().toStdString());
    // Starts from the full notification, where both keys have values, so the nulls really replace
    // something.
    json["badge"] = nullptr;
    json["categoryId"] = nullptr;
    const auto decoded = LocalNotification::fromJson(QByteArray::fromStdString(json.dump()));
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_FALSE(decoded.value().badge);
    EXPECT_FALSE(decoded.value().categoryId);
}

TEST(LocalNotificationJsonTest, NonFiniteIntervalOrDateFailsToWrite)
{
    auto notification = Fixtures::minimal();
    // JSON has no number for NaN or the infinities, so writing has to fail for both triggers that
    // carry a floating-point value.
    for (double bad : { std::nan(""), double(INFINITY), -double(INFINITY) }) {
        notification.trigger = LocalNotification::AfterTimeInterval { bad };
        EXPECT_TRUE(notification.json().isError());
        notification.trigger = LocalNotification::AtDate { Platform::Date { bad }, Fixtures::berlin() };
        EXPECT_TRUE(notification.json().isError());
    }
}

TEST(LocalNotificationJsonTest, TextThatIsNotUtf8FailsToWriteRatherThanChange)
{
    auto notification = Fixtures::minimal();
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and nothing follows it here. The writer
    // must report this and not put a replacement character in the title.
    notification.title = "caf\xe9";
    EXPECT_TRUE(notification.json().isError());
}

TEST(LocalNotificationJsonTest, NotJsonIsDataCorrupted)
{
    // Among these are an unfinished object, two bytes that never occur in UTF-8, and a trailing
    // comma, which strict JSON forbids.
    for (const char* bytes : { "", "{", "\xff\xfe", "{\"id\":\"a\",}" }) {
        const auto decoded = LocalNotification::fromJson(bytes);
        ASSERT_FALSE(decoded.hasValue()) << bytes;
        EXPECT_EQ(decoded.error().kind, DecodingError::Kind::dataCorrupted);
    }
}

TEST(LocalNotificationJsonTest, WrittenAndReadBackEqualsForGeneratedValues)
{
    // Leaves the id out and picks values where a round trip could lose something: a negative date
    // with a fraction, a non-Gregorian calendar, and a date inside userInfo, for which JSON has no
    // type of its own.
    auto notification = LocalNotification::make({ .title = "x", .body = "y",
        .trigger = LocalNotification::AtDate { Platform::Date { -12'345.678 }, Calendar { "Julian", "UTC", 1, 1 } },
        .userInfo = { { "when", Platform::Date { 1.5 } } } });
    const auto decoded = LocalNotification::fromJson(notification.json().value());
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().description;
    EXPECT_EQ(decoded.value(), notification);
}

} // namespace
} // namespace TolvanNotifications
