/*
 * Tests how the provider list follows from the user defaults and the main bundle path, and what
 * the providers write to a real log file. A table pairs settings with the expected providers and
 * side effects. Of the tests after it, one follows calls from the facade to the logged lines, one
 * checks that the project side writes nothing without a token, and one checks how unusable
 * settings are reported.
 */
#include <TolvanAnalytics/AnalyticsImpl.h>
#include <TolvanAnalytics/AnalyticsProviders.h>
#include <TolvanAnalytics/ProjectAnalyticsProvider.h>
#include <TolvanAnalytics/SuiteAnalyticsProvider.h>

#include <Platform/UserDefaultsImpl.h>

#include <CapturingLogSink.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include "AnalyticsTestSupport.h"

namespace TolvanAnalytics {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Has the accepted form, 32 lower-case hexadecimal digits. The refused tokens in the table differ
// from it in case, length or type.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kApplication = "/opt/tolvan/bin/tolvan";
// Ends in .appex, the suffix of app extension bundles on Apple platforms; the extension rows of
// the table use it.
constexpr const char* kExtension = "/opt/tolvan/Tolvan Share.appex";

// Names each provider by its dynamic type, in list order, and tells a project provider with a
// client from one without. An unexpected type becomes "other", so it shows up as a mismatch
// instead of being skipped.
std::vector<std::string> describeProviders(const std::vector<std::shared_ptr<AnalyticsProvider>>& providers)
{
    std::vector<std::string> kinds;
    for (const auto& provider : providers) {
        if (const auto* project = dynamic_cast<const ProjectAnalyticsProvider*>(provider.get()))
            kinds.push_back(project->reporter() ? "project" : "project without client");
        else if (dynamic_cast<const SuiteAnalyticsProvider*>(provider.get()))
            kinds.push_back("suite");
        else
            kinds.push_back("other");
    }
    return kinds;
}

class AnalyticsProvidersTest : public testing::Test {
protected:
    void SetUp() override
    {
        Testing::configureLogging();
        ASSERT_TRUE(m_directory.isValid());
    }

    // Gives only the path. The fixture never creates the file, so its existence shows what the
    // code under test did.
    fs::path logPath() const { return fs::path(m_directory.path().toStdString()) / "analytics.jsonl"; }

    QTemporaryDir m_directory;
    Platform::UserDefaultsImpl m_standard;
};

struct ListCase {
    const char* name;
    bool hasLogFile;
    // No value leaves the setting unset. The type also allows a token that is not text, such as
    // the 42 in one row.
    std::optional<Platform::DefaultsValue> token;
    const char* mainBundlePath;
    std::vector<std::string> expected;
    // Whether kCrashOnExceptionsKey has a value afterwards. It goes with the suite provider, whose
    // constructor registers it.
    bool registersCrashOnExceptions;
    // False without a file setting, and also for an extension without a token, where there is
    // neither a project client nor a suite to write to the file.
    bool createsLogFile;
};

void PrintTo(const ListCase& row, std::ostream* stream) { *stream << row.name; }

// The project provider is in every expected list, but only a usable token gives it a client; an
// unusable one counts as none. The suite depends on the bundle path alone.
const ListCase kListCases[] = {
    { "no_settings", false, std::nullopt, kApplication, { "project without client", "suite" }, true, false },
    { "log_file_only", true, std::nullopt, kApplication, { "project without client", "suite" }, true, true },
    { "empty_token", true, "", kApplication, { "project without client", "suite" }, true, true },
    { "token_and_log_file", true, kToken, kApplication, { "project", "suite" }, true, true },
    { "upper_case_token_is_no_token", true, "0123456789ABCDEF0123456789ABCDEF", kApplication,
        { "project without client", "suite" }, true, true },
    { "short_token_is_no_token", false, "0123456789abcdef", kApplication, { "project without client", "suite" }, true, false },
    { "token_that_is_not_text_is_no_token", false, 42, kApplication, { "project without client", "suite" }, true, false },
    { "extension_has_no_suite_and_makes_no_idle_file", true, std::nullopt, kExtension, { "project without client" }, false, false },
    { "extension_with_token", true, kToken, kExtension, { "project" }, false, true },
};

// Takes WithParamInterface rather than TestWithParam, which would bring in testing::Test a second
// time next to the fixture's.
class AnalyticsProvidersListTest : public AnalyticsProvidersTest, public testing::WithParamInterface<ListCase> {};

TEST_P(AnalyticsProvidersListTest, FollowsTheSettingsAndTheBundle)
{
    if (GetParam().hasLogFile)
        m_standard.set(kAnalyticsLogFileKey, QString::fromStdString(logPath().string()));
    if (GetParam().token)
        m_standard.set(kAnalyticsProjectTokenKey, *GetParam().token);

    const auto providers = makeAnalyticsProviders(m_standard, GetParam().mainBundlePath);

    EXPECT_EQ(describeProviders(providers), GetParam().expected);
    // The test never sets this key itself, so a value can only come from making the list.
    EXPECT_EQ(m_standard.value(SuiteAnalyticsProvider::kCrashOnExceptionsKey).has_value(), GetParam().registersCrashOnExceptions);
    // No call has been sent yet, so this checks that making the list creates the file or leaves it
    // out.
    EXPECT_EQ(fs::exists(logPath()), GetParam().createsLogFile);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyticsProvidersListTest, testing::ValuesIn(kListCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AnalyticsProvidersTest, EventsWithDefaultAndUserPropertiesReachTheLogInOrderThroughBothClients)
{
    m_standard.set(kAnalyticsLogFileKey, QString::fromStdString(logPath().string()));
    m_standard.set(kAnalyticsProjectTokenKey, kToken);
    // The facade gets separate defaults for its cached user id, apart from those that hold the
    // settings. Making it already writes the first seven lines.
    AnalyticsImpl facade({ true, std::make_shared<Platform::UserDefaultsImpl>() },
        makeAnalyticsProviders(m_standard, kApplication), "XPS 13 9370");

    facade.setUserID("user-1");
    facade.setUserProperties({ { "app_distribution_type", "AppStore" }, { "direct_zorir_enabled", std::nullopt } });
    facade.log(AnalyticsEvent::appUpdated("4.0.1"));

    struct stat status {};
    ASSERT_EQ(::stat(logPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const auto lines = Testing::readJsonLines(logPath());
    std::vector<std::string> calls;
    for (const auto& line : lines)
        calls.push_back(line["client"].get<std::string>() + " " + line["call"].get<std::string>());
    // Each call goes to the project provider first, then to the suite. "set_user_property" comes
    // once for each property, three for the device and two later, and the one absent property
    // causes the single "unregister_super_property".
    EXPECT_EQ(calls, (std::vector<std::string> {
                         // The device properties, as the facade is made.
                         "project remove_profile_properties",
                         "project register_super_properties",
                         "project set_profile_properties",
                         "suite set_default_event_parameters",
                         "suite set_user_property",
                         "suite set_user_property",
                         "suite set_user_property",
                         // setUserID
                         "project identify",
                         "project set_profile_properties",
                         "suite set_user_id",
                         // setUserProperties
                         "project unregister_super_property",
                         "project remove_profile_properties",
                         "project register_super_properties",
                         "project set_profile_properties",
                         "suite set_default_event_parameters",
                         "suite set_user_property",
                         "suite set_user_property",
                         // log
                         "project track",
                         "suite log_event",
                     }));
    // 7 lines from making the facade, 3 from setUserID, 7 from setUserProperties and 2 from the
    // event make 19, which puts the event at indexes 17 and 18.
    ASSERT_EQ(lines.size(), 19u);
    const json devicePlatform = { { "device_family", "Mac" }, { "device_model_identifier", "XPS 13 9370" }, { "device_platform", "Linux" } };
    // An event is expected to carry the device properties, the user property that had a value and
    // its own property. The absent "direct_zorir_enabled" must be missing from both clients'
    // lines, not null.
    json expectedProperties = devicePlatform;
    expectedProperties["app_distribution_type"] = "AppStore";
    expectedProperties["app_previous_version"] = "4.0.1";
    EXPECT_EQ(lines[17]["name"], "app_updated");
    EXPECT_EQ(lines[17]["properties"], expectedProperties);
    EXPECT_EQ(lines[17]["user_id"], "user-1");
    EXPECT_EQ(lines[18]["name"], "app_updated");
    EXPECT_EQ(lines[18]["parameters"], expectedProperties);
    EXPECT_EQ(lines[18]["user_id"], "user-1");
}

TEST_F(AnalyticsProvidersTest, WithoutATokenOnlyTheSuiteWrites)
{
    m_standard.set(kAnalyticsLogFileKey, QString::fromStdString(logPath().string()));
    auto providers = makeAnalyticsProviders(m_standard, kApplication);

    // Calls the providers without a facade, so no device properties are sent. The project provider
    // is in the list without a client and must ignore the calls.
    for (const auto& provider : providers) {
        provider->setUserID("user-1");
        provider->setUserProperties({ { "a", 1 } });
        provider->logEvent("app_launched", {});
    }

    for (const auto& line : Testing::readJsonLines(logPath()))
        EXPECT_EQ(line["client"], "suite");
}

TEST_F(AnalyticsProvidersTest, SettingsThatCannotBeUsedAreReportedWithoutTheirText)
{
    // Made before the list, because the messages are logged while the settings are read.
    Platform::CapturingLogSink sink;
    // Exactly 32 characters long, so its length is right and only the characters make it unusable.
    const std::string badToken = "not-a-token-but-a-secret-value-1";
    m_standard.set(kAnalyticsProjectTokenKey, QString::fromStdString(badToken));
    m_standard.set(kAnalyticsLogFileKey, "relative/analytics.jsonl");

    const auto providers = makeAnalyticsProviders(m_standard, kApplication);

    // Unusable settings don't shorten the list: the suite is still there and only the project
    // client is missing.
    EXPECT_EQ(describeProviders(providers), (std::vector<std::string> { "project without client", "suite" }));
    EXPECT_TRUE(sink.contains("The analytics project token is not 32 lower-case hexadecimal digits; the project client is off"));
    EXPECT_TRUE(sink.contains("The analytics log file must be given as an absolute path; nothing is logged"));
    // Goes through all captured messages, not just the two expected above, so no other message may
    // repeat the settings' text either.
    for (const auto& message : sink.messages()) {
        EXPECT_EQ(message.find(badToken), std::string::npos) << message;
        EXPECT_EQ(message.find("relative/"), std::string::npos) << message;
    }
}

} // namespace
} // namespace TolvanAnalytics
