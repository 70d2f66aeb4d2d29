/*
 * Tests the analytics facade with two recording providers, A and B, that write into one shared
 * journal, so the entries show the order between providers as well as within each. The tests cover
 * what making the facade sends, how calls are passed on, how the user id is cached, and calls from
 * two threads. Making the facade already adds entries, which tests of later calls skip.
 */
#include <TolvanAnalytics/AnalyticsImpl.h>

#include <Platform/DispatchQueue.h>
#include <Platform/UserDefaultsImpl.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include "AnalyticsQueue.h"
#include "AnalyticsTestSupport.h"

namespace TolvanAnalytics {
namespace {

using Testing::Journal;
using Testing::RecordingProvider;

constexpr const char* kModel = "XPS 13 9370";
// The journal's text for the device properties. The model in it is kModel, so the two must change
// together.
const std::string kDeviceProperties
    = R"({device_family: "Mac", device_model_identifier: "XPS 13 9370", device_platform: "Linux"})";

class AnalyticsImplTest : public testing::Test {
protected:
    void SetUp() override { Testing::configureLogging(); }

    // Uses the fixture's journal, providers and defaults, so a test can prepare the defaults
    // before it makes the facade.
    std::unique_ptr<AnalyticsImpl> makeFacade(bool isEnabled = true)
    {
        return std::make_unique<AnalyticsImpl>(AnalyticsConfiguration { isEnabled, m_defaults },
            AnalyticsImpl::Providers { m_first, m_second }, kModel);
    }

    // Must stay above the providers: members are initialized in declaration order, and both
    // providers take the journal.
    Journal m_journal;
    std::shared_ptr<RecordingProvider> m_first = std::make_shared<RecordingProvider>("A", m_journal);
    std::shared_ptr<RecordingProvider> m_second = std::make_shared<RecordingProvider>("B", m_journal);
    std::shared_ptr<Platform::UserDefaults> m_defaults = std::make_shared<Platform::UserDefaultsImpl>();
};

TEST_F(AnalyticsImplTest, WithoutACachedUserIDMakingItSetsOnlyTheDevicePropertiesOnEachProviderInOrder)
{
    auto facade = makeFacade();

    EXPECT_EQ(m_journal.entries(), (std::vector<std::string> {
                                       "A.setUserProperties(" + kDeviceProperties + ")",
                                       "B.setUserProperties(" + kDeviceProperties + ")",
                                   }));
    // Making the facade must not store an id when none was cached.
    EXPECT_FALSE(m_defaults->value(AnalyticsImpl::kCachedUserIDKey));
    EXPECT_EQ(m_first->callsOffQueue(), 0);
}

TEST_F(AnalyticsImplTest, ACachedUserIDReachesTheProvidersBeforeTheDeviceProperties)
{
    // Has to be stored before the facade is made, because a cached id is sent as part of making
    // it.
    m_defaults->set(AnalyticsImpl::kCachedUserIDKey, "user-1");

    auto facade = makeFacade();

    EXPECT_EQ(m_journal.entries(), (std::vector<std::string> {
                                       "A.setUserID(user-1)",
                                       "B.setUserID(user-1)",
                                       "A.setUserProperties(" + kDeviceProperties + ")",
                                       "B.setUserProperties(" + kDeviceProperties + ")",
                                   }));
}

TEST_F(AnalyticsImplTest, CallsReachEveryProviderInOrderOnTheAnalyticsQueueAndTheIDIsCachedOffIt)
{
    auto facade = makeFacade();
    // Stays empty until the observer sees a value, then tells whether it ran on the analytics
    // queue. Comparing it with false at the end thus also fails if the observer never ran.
    std::optional<bool> cachedOnAnalyticsQueue;
    auto observation = m_defaults->observe(AnalyticsImpl::kCachedUserIDKey, [&](const auto& value) {
        if (value)
            cachedOnAnalyticsQueue = analyticsQueue().isCurrent();
    });

    facade->setUserID("user-2");
    facade->setUserProperties({ { "app_distribution_type", "AppStore" }, { "direct_zorir_enabled", std::nullopt } });
    facade->log(AnalyticsEvent::appLaunched());
    facade->log({ "sync_error", { { "error_code", 3 }, { "error_message", "Quota exceeded" } } });

    const auto entries = m_journal.entries();
    // Skips the two device property entries, one for each provider, written while the facade was
    // made.
    EXPECT_EQ(std::vector(entries.begin() + 2, entries.end()),
        (std::vector<std::string> {
            "A.setUserID(user-2)",
            "B.setUserID(user-2)",
            R"(A.setUserProperties({app_distribution_type: "AppStore", direct_zorir_enabled: absent}))",
            R"(B.setUserProperties({app_distribution_type: "AppStore", direct_zorir_enabled: absent}))",
            "A.logEvent(app_launched, {})",
            "B.logEvent(app_launched, {})",
            R"(A.logEvent(sync_error, {error_code: 3, error_message: "Quota exceeded"}))",
            R"(B.logEvent(sync_error, {error_code: 3, error_message: "Quota exceeded"}))",
        }));
    EXPECT_EQ(m_first->callsOffQueue() + m_second->callsOffQueue(), 0);
    EXPECT_EQ(m_defaults->string(AnalyticsImpl::kCachedUserIDKey), QString("user-2"));
    EXPECT_EQ(cachedOnAnalyticsQueue, false);
}

TEST_F(AnalyticsImplTest, WhenDisabledEventsAreDroppedButTheUserIDIsStillCached)
{
    auto facade = makeFacade(false);
    // Counted instead of assumed, so this test doesn't depend on what a disabled facade sends
    // while it is made.
    const auto made = m_journal.entries().size();

    facade->log(AnalyticsEvent::appLaunched());
    facade->setUserID("user-3");

    const auto entries = m_journal.entries();
    EXPECT_EQ(std::vector(entries.begin() + static_cast<std::ptrdiff_t>(made), entries.end()),
        (std::vector<std::string> { "A.setUserID(user-3)", "B.setUserID(user-3)" }));
    EXPECT_EQ(m_defaults->string(AnalyticsImpl::kCachedUserIDKey), QString("user-3"));
}

TEST_F(AnalyticsImplTest, TheUserIDSurvivesARestart)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::filesystem::path file = directory.filePath("defaults.json").toStdString();
    {
        // This facade has no providers, so the journal will hold only what the second one sends.
        // The scope ends its life, and that of its defaults, before the file is opened again, as a
        // restart would.
        auto defaults = std::make_shared<Platform::UserDefaultsImpl>(file);
        AnalyticsImpl facade({ true, defaults }, {}, kModel);
        facade.setUserID("user-4");
    }

    // A new object on the same file, so the id can only come from what was saved there.
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>(file);
    AnalyticsImpl facade({ true, defaults }, { m_first }, kModel);

    EXPECT_EQ(m_journal.entries(), (std::vector<std::string> {
                                       "A.setUserID(user-4)",
                                       "A.setUserProperties(" + kDeviceProperties + ")",
                                   }));
}

TEST_F(AnalyticsImplTest, CallsFromTwoThreadsReachEachProviderWholeAndInTheirThreadsOrder)
{
    auto facade = makeFacade();
    constexpr int kEventsPerThread = 200;
    auto logEvents = [&](const std::string& prefix) {
        for (int i = 0; i < kEventsPerThread; ++i)
            facade->log({ prefix + std::to_string(i), {} });
    };
    std::thread left(logEvents, "left_");
    std::thread right(logEvents, "right_");
    left.join();
    right.join();

    // The journal is read right after the joins with no further waiting, so this relies on log()
    // having reached the providers by the time it returns.
    EXPECT_FALSE(m_first->sawOverlap());
    EXPECT_FALSE(m_second->sawOverlap());
    const auto entries = m_journal.entries();
    // 2 entries from making the facade and 2 threads × 200 events × 2 providers = 800 make 802. It
    // is an assertion that stops the test, because the loop below indexes in pairs.
    ASSERT_EQ(entries.size(), 2u + 4u * kEventsPerThread);
    int nextLeft = 0;
    int nextRight = 0;
    for (std::size_t i = 2; i < entries.size(); i += 2) {
        // Both providers get one call before the next call reaches either.
        ASSERT_EQ(entries[i].substr(0, 2), "A.");
        // Without the two-character prefix both entries must be the same call: "A.logEvent(left_0,
        // {})" needs "B.logEvent(left_0, {})" right after it.
        ASSERT_EQ(entries[i + 1], "B." + entries[i].substr(2));
        const bool isLeft = entries[i].starts_with("A.logEvent(left_");
        // The threads may interleave in any way, so each prefix has its own counter. Within one
        // prefix the numbers must rise by one from 0, which catches lost, repeated and reordered
        // events.
        int& next = isLeft ? nextLeft : nextRight;
        EXPECT_EQ(entries[i], "A.logEvent(" + std::string(isLeft ? "left_" : "right_") + std::to_string(next) + ", {})");
        ++next;
    }
    EXPECT_EQ(nextLeft, kEventsPerThread);
    EXPECT_EQ(nextRight, kEventsPerThread);
}

TEST(AnalyticsImplDeathTest, ConfigurationWithoutDefaultsIsFatal)
{
    // EXPECT_DEATH runs the constructor in a child process and matches that process's error
    // output, so the fatal error doesn't end the test run.
    EXPECT_DEATH(AnalyticsImpl({ true, nullptr }, {}, kModel),
        "Fatal error: AnalyticsConfiguration needs user defaults to cache the user id in\n");
}

} // namespace
} // namespace TolvanAnalytics
