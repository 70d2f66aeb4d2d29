/*
 * Drives the suite client against a real log file in a temporary folder and checks the JSON lines
 * it leaves there, one per call. The first tests cover the shape of each line and how default
 * parameters and the user ID carry over into later events. A parameterized test then sends one
 * value of each kind through the same fixture and checks that its JSON type survives the trip
 * through the file.
 */
#include "SuiteAnalyticsClientImpl.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include "AnalyticsLogFile.h"
#include "AnalyticsTestSupport.h"

namespace TolvanAnalytics {
namespace {

using nlohmann::json;

// The folder is declared first because m_path is derived from it, and it is destroyed last, after
// the client that writes inside it.
class SuiteAnalyticsClientImplTest : public testing::Test {
protected:
    void SetUp() override
    {
        Testing::configureLogging();
        ASSERT_TRUE(m_directory.isValid());
        auto file = AnalyticsLogFile::open(m_path);
        ASSERT_TRUE(file) << file.error().message;
        // Reached only when the open succeeded; the assertion before it leaves SetUp otherwise,
        // and GoogleTest then skips the test body.
        m_client.emplace(std::move(file).value());
    }

    std::vector<json> lines() const { return Testing::readJsonLines(m_path); }

    QTemporaryDir m_directory;
    std::filesystem::path m_path { m_directory.filePath("analytics.jsonl").toStdString() };
    std::optional<SuiteAnalyticsClientImpl> m_client;
};

TEST_F(SuiteAnalyticsClientImplTest, EachCallIsOneLineWithWhatTheClientWasGiven)
{
    m_client->setUserID("user-1");
    // The line shows the call as it was given, so the absent stale is written as null and not left
    // out.
    m_client->setDefaultEventParameters({ { "device_platform", "Linux" }, { "stale", std::nullopt } });
    m_client->setUserProperty("device_platform", "Linux");
    m_client->setUserProperty("stale", std::nullopt);
    m_client->logEvent("app_launched", {});

    const auto written = lines();
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[0]["call"], "set_user_id");
    EXPECT_EQ(written[0]["user_id"], "user-1");
    EXPECT_EQ(written[1]["call"], "set_default_event_parameters");
    EXPECT_EQ(written[1]["parameters"], json({ { "device_platform", "Linux" }, { "stale", nullptr } }));
    EXPECT_EQ(written[2]["call"], "set_user_property");
    EXPECT_EQ(written[2]["value"], "Linux");
    // Clearing a user property is written with an explicit null value, which keeps it apart from
    // setting it to some text.
    EXPECT_EQ(written[3]["value"], nullptr);
    EXPECT_EQ(written[4]["call"], "log_event");
    for (const auto& line : written)
        EXPECT_EQ(line["client"], "suite");
}

// The defaults begin as device_platform and app_distribution_type; the second call drops the
// latter and adds direct_zorir_enabled. The final event then overrides device_platform and adds
// its error_code. An absent value acts differently in the two places: among the defaults it
// removes an entry, while among the event's own parameters it stays, as null.
TEST_F(SuiteAnalyticsClientImplTest, AnEventCarriesTheDefaultsUnderItsOwnParametersAndTheUserID)
{
    m_client->logEvent("app_installed", {});
    m_client->setDefaultEventParameters({ { "device_platform", "Linux" }, { "app_distribution_type", "AppStore" } });
    m_client->setUserID("user-2");
    // A null default removes that default; the others stay.
    m_client->setDefaultEventParameters({ { "app_distribution_type", std::nullopt }, { "direct_zorir_enabled", true } });
    m_client->logEvent("sync_error", { { "device_platform", "overridden" }, { "error_code", 4 }, { "error_message", std::nullopt } });

    const auto written = lines();
    // Five calls give five lines, the three setters included, so the second event is at index 4.
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[0]["user_id"], nullptr);
    EXPECT_EQ(written[0]["parameters"], json::object());
    EXPECT_EQ(written[4]["name"], "sync_error");
    EXPECT_EQ(written[4]["user_id"], "user-2");
    EXPECT_EQ(written[4]["parameters"], json({
                                            { "device_platform", "overridden" },
                                            { "direct_zorir_enabled", true },
                                            { "error_code", 4 },
                                            { "error_message", nullptr },
                                        }));
}

// One row of the table: a property value and the JSON value expected after writing and parsing it.
struct KindCase {
    const char* name;
    std::optional<AnalyticsPropertyValue> value;
    json expected;
};

void PrintTo(const KindCase& row, std::ostream* stream) { *stream << row.name; }

// 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. Passing through
// floating point would turn it into 9007199254740992, so this row fails if integers are ever
// converted on the way.
const KindCase kKindCases[] = {
    { "text_is_a_string", "4.0.1", "4.0.1" },
    { "integer_is_a_json_integer", -12, -12 },
    { "large_integer_stays_exact", std::int64_t { 9007199254740993 }, std::int64_t { 9007199254740993 } },
    { "boolean_is_a_json_boolean", true, true },
    { "absent_is_null", std::nullopt, nullptr },
};

// JSON itself does not tell signed from unsigned integers.
std::string kindOf(const json& value)
{
    if (value.is_string())
        return "string";
    // True for signed and unsigned storage alike. The parser stores a non-negative number as
    // unsigned while the expected value was built from a signed one, so comparing the raw types
    // would report a false difference.
    if (value.is_number_integer())
        return "integer";
    if (value.is_number_float())
        return "float";
    if (value.is_boolean())
        return "boolean";
    return value.is_null() ? "null" : "other";
}

// Adds WithParamInterface to the existing fixture instead of using TestWithParam, which derives
// from testing::Test itself and would bring in that base a second time.
class SuiteAnalyticsClientKindTest : public SuiteAnalyticsClientImplTest, public testing::WithParamInterface<KindCase> {};

TEST_P(SuiteAnalyticsClientKindTest, EncodesAsJsonOfTheSameKind)
{
    m_client->logEvent("event", { { "value", GetParam().value } });

    const auto written = lines();
    ASSERT_EQ(written.size(), 1u);
    const json& value = written[0]["parameters"]["value"];
    // Checked apart from the value because JSON equality ignores the difference between 4 and 4.0;
    // only the kind reveals an integer that became a float.
    EXPECT_EQ(kindOf(value), kindOf(GetParam().expected));
    EXPECT_EQ(value, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuiteAnalyticsClientKindTest, testing::ValuesIn(kKindCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanAnalytics
