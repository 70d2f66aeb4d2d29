/*
 * Checks how Config reads, writes and publishes typed settings that are stored as JSON data in
 * user defaults. Each fixture test gets a fresh store, installed as the standard one, and a log
 * sink whose "Config" entries are compared with the expected messages. The item functions near the
 * top supply the keys and defaults, and the tests reach the same key both through Config and
 * directly through the store. That shows the stored bytes as well as the decoded value.
 */
#include <TolvanConfig/Config.h>

#include "ConfigTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace TolvanConfig {
namespace {

using Platform::DefaultsValue;
using testing::kErrorEntry;
using testing::configureLogging;
using testing::entriesOf;
using testing::SourceEntry;

// A value of our own that travels through nlohmann's ADL hooks.
struct WindowFrame {
    int width { 0 };
    int height { 0 };
    bool operator==(const WindowFrame&) const = default;
};
void to_json(nlohmann::json& json, const WindowFrame& frame) { json = { { "w", frame.width }, { "h", frame.height } }; }
void from_json(const nlohmann::json& json, WindowFrame& frame)
{
    frame.width = json.at("w").get<int>();
    frame.height = json.at("h").get<int>();
}

// A value whose encoding always fails.
struct Unencodable {
    bool operator==(const Unencodable&) const = default;
};
// Throws instead of returning a bad value, which takes the encoder down its exception path.
void to_json(nlohmann::json&, const Unencodable&) { throw std::runtime_error("no JSON form"); }

// Atomic because one test also resolves the count item on a second thread.
std::atomic<int> g_countResolutions { 0 };

Config<int>::Item count(const Config<int>&)
{
    ++g_countResolutions;
    return { "count", 7 };
}
Config<WindowFrame>::Item frame(const Config<WindowFrame>&) { return { "frame", { 800, 600 } }; }
Config<std::vector<std::string>>::Item recentNames(const Config<std::vector<std::string>>&) { return { "recent-names", {} }; }
// Built from the key alone, so this item has no explicit default and reads as an empty optional.
Config<std::optional<int>>::Item limit(const Config<std::optional<int>>&) { return Config<std::optional<int>>::Item("limit"); }
Config<double>::Item ratio(const Config<double>&) { return { "ratio", 0.25 }; }
Config<std::string>::Item title(const Config<std::string>&) { return { "title", "none" }; }
Config<Unencodable>::Item unencodable(const Config<Unencodable>&) { return { "unencodable", {} }; }

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        configureLogging();
        Platform::UserDefaults::setStandardForTesting(m_defaults);
    }
    // Takes this test's store out again, so that its values can't reach a later test.
    void TearDown() override { Platform::UserDefaults::setStandardForTesting(nullptr); }

    std::vector<SourceEntry> configLog() const { return entriesOf(m_sink, "Config"); }

    std::shared_ptr<Platform::UserDefaultsImpl> m_defaults = std::make_shared<Platform::UserDefaultsImpl>();
    Platform::CapturingLogSink m_sink;
};

// One stored value for the count key, with the value and the log entry that reading it must give.
// An expected 7 is the item's default, so it means the stored value was absent or refused.
struct ReadCase {
    enum class Log { Nothing, WrongType, DecodeFailure };

    const char* name;
    std::optional<DefaultsValue> stored;
    int expected;
    Log log;
};

using enum ReadCase::Log;

// Only byte data is decoded: the number 42 stored directly is refused, while the bytes 42 are
// read. 42.0 passes because it is a whole number, 1.5 does not, and 4294967296 is 2 to the power
// of 32, which a 32-bit int can't hold.
const ReadCase kReadCases[] = {
    { "nothing_stored", std::nullopt, 7, Nothing },
    { "integer_not_data", DefaultsValue(42), 7, WrongType },
    { "text_not_data", DefaultsValue(QStringLiteral("42")), 7, WrongType },
    { "list_not_data", DefaultsValue(QStringList { "42" }), 7, WrongType },
    { "json_data", DefaultsValue(QByteArray("42")), 42, Nothing },
    { "json_data_whole_number_with_fraction_part", DefaultsValue(QByteArray("42.0")), 42, Nothing },
    { "invalid_json_data", DefaultsValue(QByteArray("{not json")), 7, DecodeFailure },
    { "empty_data", DefaultsValue(QByteArray()), 7, DecodeFailure },
    { "json_text_for_integer", DefaultsValue(QByteArray("\"42\"")), 7, DecodeFailure },
    { "json_fraction_for_integer", DefaultsValue(QByteArray("1.5")), 7, DecodeFailure },
    { "json_boolean_for_integer", DefaultsValue(QByteArray("true")), 7, DecodeFailure },
    { "json_integer_beyond_int", DefaultsValue(QByteArray("4294967296")), 7, DecodeFailure },
};

class ConfigReadTest : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigReadTest, ReadsStoredJsonDataElseTheDefaultLeavingTheStoreAlone)
{
    const ReadCase& row = GetParam();
    if (row.stored)
        m_defaults->set("count", *row.stored);

    Config<int> config(count);
    EXPECT_EQ(config.wrappedValue(), row.expected);

    std::vector<SourceEntry> expectedLog;
    if (row.log == DecodeFailure) {
        // Decodes the same bytes again to get the expected reason, so the test doesn't depend on
        // the JSON parser's exact wording. The rows marked DecodeFailure all hold byte data, which
        // makes dereferencing asData() valid here.
        const auto error = decodeJson<int>(*row.stored->asData()).error();
        expectedLog.push_back({ kErrorEntry, "Failed to decode user default count: " + error.message });
    } else if (row.log == WrongType) {
        expectedLog.push_back({ kErrorEntry, "User default count is not JSON data; its default applies" });
    }
    EXPECT_EQ(configLog(), expectedLog);
    // Reading must not repair or remove a value it can't use, unlike a failed write, which removes
    // the stored one.
    EXPECT_EQ(m_defaults->value("count"), row.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigReadTest, ::testing::ValuesIn(kReadCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConfigTest, RegisteredNonDataDefaultReadsAsTheItemDefault)
{
    // A registered default is not a stored value. The 3 is not JSON data either, yet it is passed
    // over without the error that a stored integer causes.
    m_defaults->registerDefaults({ { "count", DefaultsValue(3) } });

    EXPECT_EQ(Config<int>(count).wrappedValue(), 7);
    EXPECT_TRUE(configLog().empty());
}

TEST_F(ConfigTest, ResolvesItsItemOnceFromItself)
{
    Config<int> config(count);
    // Taken after construction, so the difference of 1 below shows two things: the item is
    // resolved on first use and not by the constructor, and the write, the read and the
    // subscription share that one result.
    const int before = g_countResolutions;

    config.setWrappedValue(1);
    (void)config.wrappedValue();
    auto subscription = config.publisher().sink([](const auto&) { });

    EXPECT_EQ(g_countResolutions - before, 1);
    EXPECT_EQ(config.item(), (Config<int>::Item { "count", 7 }));
}

TEST_F(ConfigTest, WrittenValueReadsBackThroughAnotherConfigAsJsonData)
{
    Config<WindowFrame> writer(frame);
    Config<WindowFrame> reader(frame);
    EXPECT_EQ(reader.wrappedValue(), (WindowFrame { 800, 600 }));

    writer.setWrappedValue({ 1024, 768 });

    EXPECT_EQ(reader.wrappedValue(), (WindowFrame { 1024, 768 }));
    // The keys come out as h before w because nlohmann's default object type sorts them, whatever
    // order to_json lists them in.
    EXPECT_EQ(m_defaults->data("frame"), QByteArray(R"({"h":768,"w":1024})"));
}

TEST_F(ConfigTest, SharedSuiteWritesReachAnotherConfigOfThatSuiteOnly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Points the suite's storage at the temporary folder. It is declared after home, so the
    // variable is restored before the folder is deleted.
    testing::ScopedEnvironment environment("XDG_CONFIG_HOME", home.path().toUtf8());

    Config<std::vector<std::string>> writer(recentNames, ConfigSuite::shared("group.tests"));
    Config<std::vector<std::string>> reader(recentNames, ConfigSuite::shared("group.tests"));
    Config<std::vector<std::string>> standard(recentNames);

    writer.setWrappedValue({ "a", "b" });

    EXPECT_EQ(reader.wrappedValue(), (std::vector<std::string> { "a", "b" }));
    // The standard store uses the same key but must stay untouched, both as seen through Config
    // and in the raw store.
    EXPECT_TRUE(standard.wrappedValue().empty());
    EXPECT_FALSE(m_defaults->value("recent-names"));
    // Opens the suite a second time, without Config, to see the bytes that were written.
    auto suite = Platform::UserDefaults::makeSuite("group.tests");
    ASSERT_TRUE(suite);
    EXPECT_EQ((*suite)->data("recent-names"), QByteArray(R"(["a","b"])"));
}

TEST_F(ConfigTest, ItemWithoutDefaultReadsAbsentAndStoresAbsentAsNull)
{
    Config<std::optional<int>> config(limit);
    EXPECT_EQ(config.wrappedValue(), std::nullopt);

    config.setWrappedValue(5);
    EXPECT_EQ(config.wrappedValue(), 5);

    config.setWrappedValue(std::nullopt);
    EXPECT_EQ(config.wrappedValue(), std::nullopt);
    // Writing an empty optional stores the JSON text null and keeps the key, so it differs from a
    // removed value even though both read as empty here.
    EXPECT_EQ(m_defaults->data("limit"), QByteArray("null"));
}

TEST_F(ConfigTest, ModifyChangesTheStoredValueInPlace)
{
    Config<std::vector<std::string>> config(recentNames);
    config.setWrappedValue({ "a" });

    config.modify([](std::vector<std::string>& names) { names.push_back("b"); });

    // Reads through a new Config, so the result has to come from the store and not from anything
    // the first one might hold.
    EXPECT_EQ(Config<std::vector<std::string>>(recentNames).wrappedValue(), (std::vector<std::string> { "a", "b" }));
}

// A value that cannot be written must not leave the previous one behind: the
// caller asked for a change, so the setting falls back to its default.
TEST_F(ConfigTest, UnencodableDoubleIsLoggedAndRemovesTheStoredValue)
{
    Config<double> config(ratio);
    config.setWrappedValue(0.5);
    // Makes sure 0.5 was really stored; otherwise the missing value below would prove nothing.
    ASSERT_EQ(config.wrappedValue(), 0.5);

    config.setWrappedValue(std::numeric_limits<double>::quiet_NaN());

    EXPECT_FALSE(m_defaults->value("ratio"));
    // Neither NaN nor the earlier 0.5 is left, so the item's default of 0.25 is read.
    EXPECT_EQ(config.wrappedValue(), 0.25);
    EXPECT_EQ(configLog(), (std::vector<SourceEntry> {
                               { kErrorEntry, "Failed to encode user default ratio: "
                                       + encodeJson(std::numeric_limits<double>::quiet_NaN()).error().message },
                           }));
}

TEST_F(ConfigTest, UnencodableTextIsLoggedAndRemovesTheStoredValue)
{
    Config<std::string> config(title);
    config.setWrappedValue("fine");

    // The bytes ff and fe can't occur in UTF-8, so the text has no valid JSON form.
    config.setWrappedValue("\xff\xfe not UTF-8");

    EXPECT_FALSE(m_defaults->value("title"));
    ASSERT_EQ(configLog().size(), 1u);
    // Only the start is compared, because the rest is the encoder's own wording.
    EXPECT_TRUE(configLog()[0].message.starts_with("Failed to encode user default title: "));
}

TEST_F(ConfigTest, ThrowingEncoderIsLoggedAndRemovesTheStoredValue)
{
    // Stored directly, since a Config of this type could never write a value for the test to
    // remove.
    m_defaults->set("unencodable", QByteArray("{}"));
    Config<Unencodable> config(unencodable);

    config.setWrappedValue({});

    EXPECT_FALSE(m_defaults->value("unencodable"));
    EXPECT_EQ(configLog(), (std::vector<SourceEntry> {
                               { kErrorEntry, "Failed to encode user default unencodable: no JSON form" },
                           }));
}

using IntChange = Config<int>::Change;

// The subscriber is called at once with the default and the current value, and after that with the
// previous and the new value for each change.
TEST_F(ConfigTest, PublisherStartsWithDefaultAndCurrentThenPairsEachChange)
{
    m_defaults->set("count", QByteArray("1"));
    Config<int> config(count);
    std::vector<IntChange> changes;

    auto subscription = config.publisher().sink([&](const IntChange& change) { changes.push_back(change); });
    EXPECT_EQ(changes, (std::vector<IntChange> { { 7, 1 } }));

    config.setWrappedValue(2);
    m_defaults->remove("count");
    m_defaults->set("count", QByteArray("garbage"));

    // Removing the key goes from 2 back to the default 7. The garbage also reads as 7, and the
    // change is still published as 7 to 7, so equal pairs are not filtered out.
    EXPECT_EQ(changes, (std::vector<IntChange> { { 7, 1 }, { 1, 2 }, { 2, 7 }, { 7, 7 } }));
    // A single entry shows that the garbage was decoded, and logged, just once for its change.
    EXPECT_EQ(configLog(), (std::vector<SourceEntry> {
                               { kErrorEntry, "Failed to decode user default count: "
                                       + decodeJson<int>(QByteArray("garbage")).error().message },
                           }));
}

TEST_F(ConfigTest, PublisherOfAReleasedConfigPublishesNothingMore)
{
    auto config = std::make_unique<Config<int>>(count);
    std::vector<IntChange> changes;
    auto subscription = config->publisher().sink([&](const IntChange& change) { changes.push_back(change); });

    // The subscription itself is still held, so the silence that follows comes from releasing the
    // Config. The only pair is the one sent on subscribing, 7 and 7, as nothing was stored then.
    config.reset();
    m_defaults->set("count", QByteArray("5"));
    m_defaults->remove("count");

    EXPECT_EQ(changes, (std::vector<IntChange> { { 7, 7 } }));
}

TEST_F(ConfigTest, ChangesArePublishedOnTheWritingThread)
{
    Config<int> config(count);
    std::thread::id deliveredOn;
    // Subscribing already delivers once on the test's own thread; the write below must replace
    // that id.
    auto subscription = config.publisher().sink([&](const IntChange&) { deliveredOn = std::this_thread::get_id(); });

    std::thread writer([] { Config<int>(count).setWrappedValue(3); });
    // Read before join(), because a joined thread no longer has an id of its own. The join also
    // makes it valid to read deliveredOn without a lock.
    const auto writerId = writer.get_id();
    writer.join();

    EXPECT_EQ(deliveredOn, writerId);
}

TEST(ConfigDeathTest, SuiteNameTheDefaultsRefuseStops)
{
    // Constructing the Config is enough to stop the process, as no value is read. The dots are
    // escaped because the expected text is a regular expression.
    EXPECT_DEATH(Config<int>(count, ConfigSuite::shared("../outside")),
        "Can't open the user defaults suite \\.\\./outside: Invalid user defaults suite name");
}

} // namespace
} // namespace TolvanConfig
