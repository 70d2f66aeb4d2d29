/*
 * Checks startRemoteConfigFetch by the log lines it leaves: the fetched values at debug level, or
 * the failure at error level. The first tests use a provider that keeps its completion, so the
 * test decides when the fetch ends and with what result. The later ones put the file-backed
 * provider and client behind the same call and vary the file setting and the file's content.
 */
#include <TolvanConfig/RemoteConfigClient.h>
#include <TolvanConfig/RemoteConfigFetch.h>
#include <TolvanConfig/SuiteRemoteConfigProvider.h>

#include "ConfigTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>

namespace TolvanConfig {
namespace {

using TolvanLogging::LogLevel;

struct Line {
    LogLevel level;
    std::string message;
    bool operator==(const Line&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Line& line)
    {
        return out << "{" << static_cast<int>(line.level) << ", \"" << line.message << "\"}";
    }
};

class RecordingLogger final : public TolvanLogging::Logger {
public:
    void log(LogLevel level, std::string_view message) const override { lines.push_back({ level, std::string(message) }); }

    mutable std::vector<Line> lines;
};

// Holds the completion until the test completes it.
class DeferredProvider final : public RemoteConfigProvider {
public:
    void fetch(FetchCompletion completion) override { pending = std::move(completion); }
    std::optional<QString> value(const QString&) const override { return std::nullopt; }

    FetchCompletion pending;
};

TEST(RemoteConfigFetchTest, LogsTheFetchedValuesAtDebugLevel)
{
    DeferredProvider provider;
    auto logger = std::make_shared<RecordingLogger>();

    startRemoteConfigFetch(provider, logger);
    ASSERT_TRUE(provider.pending);
    provider.pending(RemoteConfigProvider::Values { { "b", "true" }, { "a", "\"x\"" } });

    // The values arrive as b, a and are logged as a, b. Each value is raw JSON text, so the quotes
    // that belong to "x" appear escaped inside the logged string.
    EXPECT_EQ(logger->lines, (std::vector<Line> { { LogLevel::debug, R"(Remote config: {"a":"\"x\"","b":"true"})" } }));
}

TEST(RemoteConfigFetchTest, LogsAFailureAtErrorLevel)
{
    DeferredProvider provider;
    auto logger = std::make_shared<RecordingLogger>();

    startRemoteConfigFetch(provider, logger);
    provider.pending(Platform::posixError(EHOSTUNREACH, "unreachable"));

    EXPECT_EQ(logger->lines, (std::vector<Line> { { LogLevel::error, "Error fetching remote config: unreachable" } }));
}

TEST(RemoteConfigFetchTest, WritesNothingOnceTheLoggerIsGone)
{
    DeferredProvider provider;
    auto logger = std::make_shared<RecordingLogger>();
    startRemoteConfigFetch(provider, logger);
    std::weak_ptr<RecordingLogger> weakLogger = logger;

    logger.reset();
    ASSERT_TRUE(weakLogger.expired()) << "the fetch must not keep the logger alive";
    // No logger is left to inspect; the test passes when the late completion runs to its end
    // without one.
    provider.pending(RemoteConfigProvider::Values {});
}

class RemoteConfigFetchFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // The lines are copied out right after the call, so this relies on the provider completing
    // before startRemoteConfigFetch returns.
    std::vector<Line> fetchAndLog()
    {
        auto logger = std::make_shared<RecordingLogger>();
        startRemoteConfigFetch(m_provider, logger);
        return logger->lines;
    }

    QTemporaryDir m_folder;
    // Declared before m_provider, whose initializer uses it; members are built in declaration
    // order.
    std::shared_ptr<Platform::UserDefaultsImpl> m_settings = std::make_shared<Platform::UserDefaultsImpl>();
    SuiteRemoteConfigProvider m_provider { std::make_shared<RemoteConfigClient>(m_settings) };
};

TEST_F(RemoteConfigFetchFileTest, NoFileLogsEmptyValues)
{
    EXPECT_EQ(fetchAndLog(), (std::vector<Line> { { LogLevel::debug, "Remote config: {}" } }));

    // The first fetch had no file setting, this one names a file that was never written; both
    // count as an empty result, not as a failure.
    m_settings->set(RemoteConfigClient::kFileSettingKey, m_folder.filePath("absent.json"));
    EXPECT_EQ(fetchAndLog(), (std::vector<Line> { { LogLevel::debug, "Remote config: {}" } }));
}

TEST_F(RemoteConfigFetchFileTest, CorruptFileLogsTheError)
{
    const QString path = m_folder.filePath("remote-config.json");
    // Cut off inside the word true, so the file exists but cannot be parsed.
    testing::writeFile(path, R"({"isManualReindexingEnabled": tr)");
    m_settings->set(RemoteConfigClient::kFileSettingKey, path);

    const auto lines = fetchAndLog();

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_TRUE(lines[0].message.starts_with("Error fetching remote config: The remote config file is not valid JSON: "))
        << lines[0].message;
}

} // namespace
} // namespace TolvanConfig
