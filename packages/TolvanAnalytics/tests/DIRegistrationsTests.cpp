/*
 * Checks how the analytics facade is assembled, both directly through makeAnalytics and through
 * dependency injection. The fixture replaces the process-wide standard defaults with an in-memory
 * store that points the log file into a temporary folder, so effects show up as defaults values
 * and file lines. Disabled analytics must leave both untouched, while enabled analytics must
 * register its default and write the event. The injected configuration is process-wide state,
 * which makes the order of the tests matter.
 */
#include <TolvanAnalytics/AnalyticsImpl.h>
#include <TolvanAnalytics/AnalyticsProviders.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanAnalytics/SuiteAnalyticsProvider.h>

#include <TolvanPlatform/Device.h>

#include <Platform/UserDefaultsImpl.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "MakeAnalytics.h"

namespace TolvanAnalytics {
namespace {

namespace fs = std::filesystem;

// Swaps in in-memory standard defaults naming a log file in a temp folder.
class StandardDefaultsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        Testing::configureLogging();
        ASSERT_TRUE(m_directory.isValid());
        // The path goes into the store before the store is installed, so code reading the standard
        // defaults never sees them without it.
        m_standard->set(kAnalyticsLogFileKey, QString::fromStdString(logPath().string()));
        Platform::UserDefaults::setStandardForTesting(m_standard);
    }
    // Runs even when SetUp stopped at a failed assertion, so this fixture's store is not left
    // installed for the next test.
    void TearDown() override { Platform::UserDefaults::setStandardForTesting(nullptr); }

    fs::path logPath() const { return fs::path(m_directory.path().toStdString()) / "analytics.jsonl"; }

    QTemporaryDir m_directory;
    std::shared_ptr<Platform::UserDefaults> m_standard = std::make_shared<Platform::UserDefaultsImpl>();
};

using AnalyticsRegistrationTest = StandardDefaultsFixture;

TEST_F(AnalyticsRegistrationTest, DisabledAnalyticsMakesNoClientAndSendsNothing)
{
    // Separate from m_standard, which lets the test tell the facade's own storage from the
    // process-wide defaults.
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>();
    auto analytics = makeAnalytics({ false, defaults });
    analytics->setUserID("user-1");
    analytics->setUserProperties({ { "app_distribution_type", "AppStore" } });
    analytics->log(AnalyticsEvent::appLaunched());

    // The cast to a reference throws std::bad_cast if the factory returned another implementation,
    // which fails the test instead of reading through a null pointer.
    const auto& facade = dynamic_cast<const AnalyticsImpl&>(*analytics);
    EXPECT_FALSE(facade.isEnabled());
    EXPECT_TRUE(facade.providers().empty());
    EXPECT_FALSE(m_standard->value(SuiteAnalyticsProvider::kCrashOnExceptionsKey));
    EXPECT_FALSE(fs::exists(logPath()));
    // The user ID is still cached while analytics is disabled; only the sending is left out.
    EXPECT_EQ(defaults->string(AnalyticsImpl::kCachedUserIDKey), QString("user-1"));
}

// The configuration can be set once per process, so this is the one test that
// sets it, and a repeated run reuses it.
TEST_F(AnalyticsRegistrationTest, ResolvesOneEnabledFacadeFromTheConfiguration)
{
    // A function-local static runs its initializer once per process, so a repeated run skips set()
    // and compares against the same defaults object as the first run.
    static const auto defaults = [] {
        auto configured = std::make_shared<Platform::UserDefaultsImpl>();
        analyticsConfiguration().set({ true, configured });
        return configured;
    }();

    TolvanDI::DI::withMocks([&] {
        const auto analytics = TolvanDI::DI::resolve(TolvanAnalytics::analytics);
        // Compares pointers: both resolutions must give the same instance, not merely equal ones.
        EXPECT_EQ(analytics, TolvanDI::DI::resolve(TolvanAnalytics::analytics));
        analytics->log(AnalyticsEvent::appLaunched());

        const auto& facade = dynamic_cast<const AnalyticsImpl&>(*analytics);
        EXPECT_TRUE(facade.isEnabled());
        EXPECT_EQ(facade.defaults(), std::static_pointer_cast<Platform::UserDefaults>(defaults));
        EXPECT_EQ(facade.providers().size(), 2u);
    });

    EXPECT_EQ(m_standard->value(SuiteAnalyticsProvider::kCrashOnExceptionsKey), Platform::DefaultsValue(true));
    const auto lines = Testing::readJsonLines(logPath());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["name"], "app_launched");
    // The last line has to come from the suite client, since that client writes an event's values
    // under "parameters" and the project client under "properties".
    EXPECT_EQ(lines.back()["parameters"]["device_model_identifier"],
        TolvanPlatform::Device::shared().modelIdentifier().toStdString());
}

// The suite name ends in DeathTest because GoogleTest runs such suites before the others. The
// configuration is therefore still unset here, although another test in this file sets it for the
// whole process.
TEST(AnalyticsRegistrationDeathTest, ResolvingBeforeTheConfigurationIsSetIsFatal)
{
    // The statement runs in a child process, so the fatal error ends that child and not the test
    // run. The text is matched as a regular expression against the child's stderr.
    EXPECT_DEATH(TolvanDI::DI::resolve(TolvanAnalytics::analytics), "Fatal error: AnalyticsConfiguration must be defined\n");
}

} // namespace
} // namespace TolvanAnalytics
