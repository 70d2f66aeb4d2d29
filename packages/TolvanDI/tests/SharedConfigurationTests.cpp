/*
 * Checks the set-once holder: one value goes in, is read back whole or through a member pointer,
 * and both a read before the set and a second set end the process with a message naming the type.
 */
#include <TolvanDI/SharedConfiguration.h>

#include <gtest/gtest.h>

#include <string>

namespace Example {
struct StoreSettings {
    std::string location;
    int retries { 0 };
};
} // namespace Example

namespace TolvanDI {
namespace {

using Example::StoreSettings;

TEST(SharedConfigurationTest, ValueAndMembersReadWhatWasSet)
{
    SharedConfiguration<StoreSettings> configuration;
    configuration.set({ "db", 3 });

    EXPECT_EQ(configuration.value().location, "db");
    EXPECT_EQ(configuration[&StoreSettings::location], "db");
    EXPECT_EQ(configuration[&StoreSettings::retries], 3);
}

TEST(SharedConfigurationDeathTest, ReadingUnsetStopsWithTypeNameMustBeDefined)
{
    SharedConfiguration<StoreSettings> configuration;
    // The call runs in a child process, and the pattern is matched against what that child writes
    // to stderr.
    EXPECT_DEATH(configuration.value(), "Fatal error: StoreSettings must be defined\n");
}

TEST(SharedConfigurationDeathTest, ReadingAMemberUnsetStopsTheSameWay)
{
    SharedConfiguration<StoreSettings> configuration;
    EXPECT_DEATH(configuration[&StoreSettings::retries], "Fatal error: StoreSettings must be defined\n");
}

TEST(SharedConfigurationDeathTest, SettingTwiceStopsWithCanBeSetOnlyOnce)
{
    SharedConfiguration<StoreSettings> configuration;
    configuration.set({ "first", 1 });
    // The first set stands outside the macro, so only the second can end the child.
    EXPECT_DEATH(configuration.set({ "second", 2 }), "Fatal error: StoreSettings can be set only once\n");
}

} // namespace
} // namespace TolvanDI
