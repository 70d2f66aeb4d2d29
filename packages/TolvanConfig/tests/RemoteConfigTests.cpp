/*
 * Follows a remote value from its JSON file to the reader: the client reads the file named in the
 * settings, the provider keeps the fetched values, and RemoteConfig asks the provider registered
 * with DI for its key, decodes the text and falls back to the item's default. A value has to be
 * fetched before a read can see it, and reads run inside withProvider, where the registration
 * answers the test's provider. Several tests also compare the log, since an absent and an
 * undecodable value give the same default but different entries.
 */
#include <TolvanConfig/RemoteConfig.h>
#include <TolvanConfig/RemoteConfigClient.h>
#include <TolvanConfig/RemoteFlags.h>
#include <TolvanConfig/SuiteRemoteConfigProvider.h>

#include "ConfigTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <TolvanDI/DI.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace TolvanConfig {
namespace {

using testing::kErrorEntry;
using testing::kWarningEntry;
using TolvanDI::DI;
using testing::configureLogging;
using testing::entriesOf;
using testing::SourceEntry;
using testing::writeFile;

// Default true, so that a decoded false tells itself apart from the fallback.
RemoteConfig<bool>::Item flag(const RemoteConfig<bool>&) { return { "flag", true }; }
RemoteConfig<std::string>::Item greeting(const RemoteConfig<std::string>&) { return { "greeting", "hello" }; }

// Values straight from a map, for what the file client never hands out.
class FakeRemoteConfigProvider final : public RemoteConfigProvider {
public:
    void fetch(FetchCompletion completion) override { completion(values); }
    std::optional<QString> value(const QString& key) const override
    {
        if (auto it = values.find(key); it != values.end())
            return it->second;
        return std::nullopt;
    }

    Values values;
};

class RemoteConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        configureLogging();
        ASSERT_TRUE(m_folder.isValid());
        m_settings->set(RemoteConfigClient::kFileSettingKey, filePath());
    }

    QString filePath() const { return m_folder.filePath("remote-config.json"); }

    // Writes the file and fetches it, as the shell does at launch.
    void publishRemotely(const QByteArray& json)
    {
        // SetUp pointed the client at this path, so rewriting the file is enough for the next
        // fetch to find it.
        writeFile(filePath(), json);
        bool fetched = false;
        // The completion writes to a local by reference and the result is checked at once, so the
        // fetch has to complete before it returns.
        m_provider->fetch([&](const Platform::Result<RemoteConfigProvider::Values>& result) { fetched = result.hasValue(); });
        ASSERT_TRUE(fetched);
    }

    // Runs `body` with the registration answering `provider`.
    template<typename Body>
    void withProvider(std::shared_ptr<RemoteConfigProvider> provider, Body body)
    {
        DI::withMocks([&] {
            // The lambda holds its own shared pointer, so the provider lives at least as long as
            // the mock registration.
            DI::mock(remoteConfigProvider, [provider] { return provider; });
            body();
        });
    }

    std::vector<SourceEntry> remoteConfigLog() const { return entriesOf(m_sink, "RemoteConfig"); }

    QTemporaryDir m_folder;
    std::shared_ptr<Platform::UserDefaultsImpl> m_settings = std::make_shared<Platform::UserDefaultsImpl>();
    std::shared_ptr<SuiteRemoteConfigProvider> m_provider
        = std::make_shared<SuiteRemoteConfigProvider>(std::make_shared<RemoteConfigClient>(m_settings));
    Platform::CapturingLogSink m_sink;
};

struct FlagCase {
    const char* name;
    QByteArray file;
    bool expected;
    // Compared as a whole, so an empty list demands that the read logs nothing.
    std::vector<SourceEntry> log;
};

// The text "yes", the number 1 and null are not converted: each gives the default, true, and an
// error that quotes the raw value. An absent key gives the same default with a warning, and a
// decoded false logs nothing.
const FlagCase kFlagCases[] = {
    { "true", R"({"flag": true})", true, {} },
    { "false", R"({"flag": false})", false, {} },
    { "missing", R"({"other": false})", true, { { kWarningEntry, "No remote config available flag" } } },
    { "text_yes", R"({"flag": "yes"})", true,
        { { kErrorEntry, "Failed to decode remote config flag: \"yes\" Expected a Boolean, found a text" } } },
    { "number", R"({"flag": 1})", true,
        { { kErrorEntry, "Failed to decode remote config flag: 1 Expected a Boolean, found an integer" } } },
    { "null", R"({"flag": null})", true,
        { { kErrorEntry, "Failed to decode remote config flag: null Expected a Boolean, found null" } } },
};

class RemoteFlagCaseTest : public RemoteConfigTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(RemoteFlagCaseTest, ReadsTheFetchedValueElseTheDefault)
{
    publishRemotely(GetParam().file);

    withProvider(m_provider, [&] { EXPECT_EQ(RemoteConfig<bool>(flag).wrappedValue(), GetParam().expected); });

    EXPECT_EQ(remoteConfigLog(), GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteFlagCaseTest, ::testing::ValuesIn(kFlagCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RemoteConfigTest, SearchFlagsDefaultToFalseAndReadTheirKeys)
{
    withProvider(m_provider, [&] {
        RemoteConfig<bool> reset(isReindexingIndexResetEnabled);
        RemoteConfig<bool> manual(isManualReindexingEnabled);
        RemoteConfig<bool> spotlight(isSpotlightReindexingEnabled);
        // Nothing has been fetched yet, so these are the defaults. The same three objects are read
        // again after the publish, so they must not hold on to the first answer.
        EXPECT_FALSE(reset.wrappedValue());
        EXPECT_FALSE(manual.wrappedValue());
        EXPECT_FALSE(spotlight.wrappedValue());

        publishRemotely(R"({"isReindexingIndexResetEnabled": true, "isManualReindexingEnabled": true,
                            "isSpotlightReindexingEnabled": true})");

        EXPECT_TRUE(reset.wrappedValue());
        EXPECT_TRUE(manual.wrappedValue());
        EXPECT_TRUE(spotlight.wrappedValue());
    });
}

TEST_F(RemoteConfigTest, EveryReadAsksTheProviderAgain)
{
    withProvider(m_provider, [&] {
        RemoteConfig<bool> config(flag);
        // false differs from the default, so this read must have come from the file; the next
        // publish shows that the same object does not keep it.
        publishRemotely(R"({"flag": false})");
        EXPECT_FALSE(config.wrappedValue());

        publishRemotely(R"({"flag": true})");
        EXPECT_TRUE(config.wrappedValue());

        writeFile(filePath(), "{corrupt");
        m_provider->fetch([](const auto&) { });
        EXPECT_TRUE(config.wrappedValue()) << "a failed fetch keeps the active value";
    });
}

TEST_F(RemoteConfigTest, EmptyOrMissingTextWarnsOnEveryRead)
{
    auto provider = std::make_shared<FakeRemoteConfigProvider>();
    // The key is present but its text is empty, which a read treats like an absent key.
    provider->values = { { "greeting", "" } };

    withProvider(provider, [&] {
        RemoteConfig<std::string> config(greeting);
        EXPECT_EQ(config.wrappedValue(), "hello");
        EXPECT_EQ(config.wrappedValue(), "hello");
        // Now the key itself is gone, and the third read gives the same default and the same
        // warning.
        provider->values.clear();
        EXPECT_EQ(config.wrappedValue(), "hello");
    });

    const SourceEntry warning { kWarningEntry, "No remote config available greeting" };
    EXPECT_EQ(remoteConfigLog(), (std::vector<SourceEntry> { warning, warning, warning }));
}

TEST_F(RemoteConfigTest, TextFlagNeedsAJsonString)
{
    auto provider = std::make_shared<FakeRemoteConfigProvider>();

    withProvider(provider, [&] {
        RemoteConfig<std::string> config(greeting);
        provider->values = { { "greeting", "\"hi\"" } };
        EXPECT_EQ(config.wrappedValue(), "hi");
        // Without quotes the text is not JSON, so decoding fails and the default comes back.
        provider->values = { { "greeting", "hi" } };
        EXPECT_EQ(config.wrappedValue(), "hello");
    });

    const auto log = remoteConfigLog();
    ASSERT_EQ(log.size(), 1u);
    // The tail is the JSON library's own wording, so just the start of the message is pinned.
    EXPECT_TRUE(log[0].message.starts_with("Failed to decode remote config greeting: hi [json.exception.parse_error"))
        << log[0].message;
}

} // namespace
} // namespace TolvanConfig
