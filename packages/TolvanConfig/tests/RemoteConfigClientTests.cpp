/*
 * Checks fetching remote config from a local JSON file whose path is read from a setting. The
 * fixture joins a temporary folder, a settings store, a client and a provider, and the tests
 * change the file or the setting and then fetch through the provider. A table covers single
 * fetches, good and bad. Later tests fetch twice to show what happens to the values already
 * active, and the last one checks the provider that is registered for injection.
 */
#include <TolvanConfig/DIRegistrations.h>
#include <TolvanConfig/RemoteConfigClient.h>
#include <TolvanConfig/SuiteRemoteConfigProvider.h>

#include "ConfigTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>

namespace TolvanConfig {
namespace {

using Values = RemoteConfigProvider::Values;
using testing::writeFile;

class RemoteConfigClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString filePath() const { return m_folder.filePath("remote-config.json"); }
    // Writes the file and points the setting at it. Tests that only want other content later can
    // call writeFile() alone, as the setting stays.
    void useFile(const QByteArray& json)
    {
        writeFile(filePath(), json);
        m_settings->set(RemoteConfigClient::kFileSettingKey, filePath());
    }

    Platform::Result<Values> fetch(RemoteConfigProvider& provider)
    {
        // The callback refers to these locals, so this helper relies on fetch() completing before
        // it returns. The count catches a completion that is missing or repeated, and without one
        // the caller gets an error in place of a result.
        std::optional<Platform::Result<Values>> outcome;
        int calls = 0;
        provider.fetch([&](const Platform::Result<Values>& result) {
            ++calls;
            outcome.emplace(result);
        });
        EXPECT_EQ(calls, 1);
        return outcome.value_or(Platform::posixError(ETIMEDOUT, "no completion"));
    }

    QTemporaryDir m_folder;
    // The order of these members matters: the client is built from the settings and the provider
    // from the client.
    std::shared_ptr<Platform::UserDefaultsImpl> m_settings = std::make_shared<Platform::UserDefaultsImpl>();
    std::shared_ptr<RemoteConfigClient> m_client = std::make_shared<RemoteConfigClient>(m_settings);
    SuiteRemoteConfigProvider m_provider { m_client };
};

enum class Setting { Absent, Empty, MissingFile, RelativePath, Folder, File };

// One state of the setting and the file, with either the values a fetch must give or the start of
// its error message.
struct FetchCase {
    const char* name;
    Setting setting;
    QByteArray content;
    std::optional<Values> values; // nullopt: the fetch fails
    const char* errorStart;
};

// The object adds a level of its own around the arrays: nested(2) gives {"k":[[]]}, which is three
// levels deep.
QByteArray nested(int depth) { return "{\"k\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}"; }

// No setting, an empty one and a missing file all succeed with no values; only a path or content
// that can't be used is an error. Values are kept as JSON text, so the string yes keeps its
// quotes. With a limit of 64 levels, 63 arrays inside the object just fit and 64 do not. The
// oversized file is valid JSON padded with spaces, two bytes over the limit, so its size alone
// refuses it.
const FetchCase kFetchCases[] = {
    { "setting_absent", Setting::Absent, {}, Values {}, "" },
    { "setting_empty", Setting::Empty, {}, Values {}, "" },
    { "file_missing", Setting::MissingFile, {}, Values {}, "" },
    { "values_as_json_text", Setting::File,
        R"({"on": true, "off": false, "name": "yes", "ratio": 1.5, "list": [1, {"k": null}], "none": null})",
        Values { { "on", "true" }, { "off", "false" }, { "name", "\"yes\"" }, { "ratio", "1.5" },
            { "list", R"([1,{"k":null}])" }, { "none", "null" } },
        "" },
    { "empty_object", Setting::File, "{}", Values {}, "" },
    { "nesting_at_the_limit", Setting::File, nested(RemoteConfigClient::kMaxDepth - 1),
        Values { { "k", QByteArray(RemoteConfigClient::kMaxDepth - 1, '[') + QByteArray(RemoteConfigClient::kMaxDepth - 1, ']') } },
        "" },
    { "relative_path", Setting::RelativePath, {}, std::nullopt, "The remote config file setting is not an absolute path" },
    { "folder", Setting::Folder, {}, std::nullopt, "The remote config file is not a regular file" },
    { "corrupt_json", Setting::File, R"({"on": tru)", std::nullopt, "The remote config file is not valid JSON: " },
    { "empty_file", Setting::File, "", std::nullopt, "The remote config file is not valid JSON: " },
    { "top_level_array", Setting::File, "[true]", std::nullopt, "The remote config file does not hold a JSON object" },
    { "top_level_value", Setting::File, "true", std::nullopt, "The remote config file does not hold a JSON object" },
    { "nesting_too_deep", Setting::File, nested(RemoteConfigClient::kMaxDepth), std::nullopt,
        "The remote config file is nested deeper than 64 levels" },
    { "too_large", Setting::File, "{}" + QByteArray(RemoteConfigClient::kMaxFileSize, ' '), std::nullopt,
        "The remote config file is larger than 1048576 bytes" },
};

class RemoteConfigFetchCaseTest : public RemoteConfigClientTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(RemoteConfigFetchCaseTest, FetchAnswersTheFileValuesOrAnErrorWithoutThePath)
{
    const FetchCase& row = GetParam();
    switch (row.setting) {
    case Setting::Absent:
        break;
    case Setting::Empty:
        m_settings->set(RemoteConfigClient::kFileSettingKey, QString());
        break;
    case Setting::MissingFile:
        // The path is set but no file is written, which sets this case apart from File.
        m_settings->set(RemoteConfigClient::kFileSettingKey, filePath());
        break;
    case Setting::RelativePath:
        m_settings->set(RemoteConfigClient::kFileSettingKey, "remote-config.json");
        break;
    case Setting::Folder:
        m_settings->set(RemoteConfigClient::kFileSettingKey, m_folder.path());
        break;
    case Setting::File:
        useFile(row.content);
        break;
    }

    const auto result = fetch(m_provider);

    if (row.values) {
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result.value(), *row.values);
        // The values must also be active in the provider afterwards, not just handed to the
        // completion.
        for (const auto& [key, text] : *row.values)
            EXPECT_EQ(m_provider.value(key), text);
    } else {
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().message.starts_with(row.errorStart)) << result.error().message;
        // Error texts can end up in a log, so they must not reveal the folder. This holds for
        // every failing row, including those that never write a file.
        EXPECT_EQ(result.error().message.find(m_folder.path().toStdString()), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteConfigFetchCaseTest, ::testing::ValuesIn(kFetchCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RemoteConfigClientTest, FailedFetchKeepsTheActiveValues)
{
    useFile(R"({"on": true})");
    ASSERT_TRUE(fetch(m_provider));

    // Only the content changes, so the second fetch reads the same path and fails on parsing.
    writeFile(filePath(), "{corrupt");
    EXPECT_FALSE(fetch(m_provider));

    // A failed fetch must not clear or partly replace what the last good one activated.
    EXPECT_EQ(m_provider.value("on"), "true");
    EXPECT_EQ(m_client->allKeys(), std::vector<QString> { "on" });
}

TEST_F(RemoteConfigClientTest, NothingIsActiveBeforeTheFirstFetchAndAFetchReplacesEverything)
{
    useFile(R"({"old": 1})");
    // The file and the setting are both in place already, so this shows that reading a value
    // doesn't load the file by itself.
    EXPECT_EQ(m_provider.value("old"), std::nullopt);
    ASSERT_TRUE(fetch(m_provider));

    useFile(R"({"new": 2})");
    ASSERT_TRUE(fetch(m_provider));

    // The second fetch replaces the set and doesn't merge into it, so a key that is gone from the
    // file is gone here too.
    EXPECT_EQ(m_provider.value("old"), std::nullopt);
    EXPECT_EQ(m_provider.value("new"), "2");
}

TEST_F(RemoteConfigClientTest, FileThatDisappearsLeavesNoValues)
{
    useFile(R"({"on": true})");
    ASSERT_TRUE(fetch(m_provider));

    ASSERT_TRUE(QFile::remove(filePath()));
    const auto result = fetch(m_provider);

    // A missing file counts as a successful fetch of nothing. That is why the old value is dropped
    // here, while a corrupt file leaves it active.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result.value().empty());
    EXPECT_EQ(m_provider.value("on"), std::nullopt);
}

TEST(RemoteConfigRegistrationTest, OneSuiteProviderPerProcess)
{
    const auto provider = TolvanDI::DI::resolve(remoteConfigProvider);

    // The registration hands out the interface, so the cast is needed to see which provider is
    // behind it.
    EXPECT_NE(dynamic_cast<SuiteRemoteConfigProvider*>(provider.get()), nullptr);
    // Resolving again must give the same object, as a second provider could have a client, and so
    // active values, of its own.
    EXPECT_EQ(TolvanDI::DI::resolve(remoteConfigProvider), provider);
}

} // namespace
} // namespace TolvanConfig
