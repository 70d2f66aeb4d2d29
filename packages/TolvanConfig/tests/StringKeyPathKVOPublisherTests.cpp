/*
 * Observes one key of a defaults object through StringKeyPathKVOPublisher and records the old and
 * new value each update carries. The options decide which of the two sides is filled and whether
 * an update for the current state comes at once. Other tests cover the subscription: cancelling
 * it, not owning the observed object, and writing the key from within the subscriber.
 */
#include <TolvanConfig/StringKeyPathKVOPublisher.h>

#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

namespace TolvanConfig {
namespace {

using Platform::DefaultsValue;
using Option = StringKeyPathKVOPublisher::Option;
using Options = StringKeyPathKVOPublisher::Options;
using Update = StringKeyPathKVOPublisher::Update;

const std::optional<DefaultsValue> kAbsent;
const std::optional<DefaultsValue> kA = DefaultsValue("a");
const std::optional<DefaultsValue> kB = DefaultsValue("b");

struct OptionsCase {
    const char* name;
    Options options;
    // After: "a" stored, subscribe, set "b", remove.
    std::vector<Update> expected;
};

// A side that was not asked for stays absent, but the update still arrives: setting b over a gives
// { a, b } with both options, { absent, b } with New and { a, absent } with Old. Initial puts one
// update in front that carries the current value as new, not as old, so Old with Initial starts
// with both sides absent.
const OptionsCase kOptionsCases[] = {
    { "new_old_initial", Option::New | Option::Old | Option::Initial,
        { { kAbsent, kA }, { kA, kB }, { kB, kAbsent } } },
    { "new_old_without_initial", Option::New | Option::Old, { { kA, kB }, { kB, kAbsent } } },
    { "new_initial", Option::New | Option::Initial, { { kAbsent, kA }, { kAbsent, kB }, { kAbsent, kAbsent } } },
    { "old_initial", Option::Old | Option::Initial, { { kAbsent, kAbsent }, { kA, kAbsent }, { kB, kAbsent } } },
};

class KVOPublisherOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(KVOPublisherOptionsTest, UpdatesCarryWhatTheOptionsAskFor)
{
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>();
    defaults->set("key", *kA);
    std::vector<Update> updates;

    // The publisher is a temporary that ends with this statement, so the later updates show that
    // the subscription works without it.
    auto subscription = StringKeyPathKVOPublisher(defaults, "key", GetParam().options)
                            .publisher()
                            .sink([&](const Update& update) { updates.push_back(update); });
    defaults->set("key", *kB);
    defaults->set("other", *kA);
    defaults->remove("key");

    EXPECT_EQ(updates, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KVOPublisherOptionsTest, testing::ValuesIn(kOptionsCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KVOPublisherTest, InitialUpdateArrivesBeforeSubscribeReturns)
{
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>();
    std::vector<Update> updates;

    auto subscription = StringKeyPathKVOPublisher(defaults, "key", Option::New | Option::Initial)
                            .subscribe([&](const Update& update) { updates.push_back(update); });

    // The key was never set, yet the update is there, with both sides absent.
    EXPECT_EQ(updates, (std::vector<Update> { { kAbsent, kAbsent } }));
}

TEST(KVOPublisherTest, CancelStopsUpdates)
{
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>();
    int count = 0;
    auto subscription = StringKeyPathKVOPublisher(defaults, "key", Option::New).subscribe([&](const Update&) { ++count; });

    defaults->set("key", *kA);
    subscription.cancel();
    defaults->set("key", *kB);

    EXPECT_EQ(count, 1);
}

TEST(KVOPublisherTest, CancelAfterTheObjectIsGoneDoesNothing)
{
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>();
    std::weak_ptr<Platform::UserDefaults> weakDefaults = defaults;
    Platform::AnyCancellable subscription;
    {
        // The move leaves the publisher as the only owner here, so leaving the block releases the
        // object unless the subscription holds it.
        StringKeyPathKVOPublisher publisher(std::move(defaults), "key", Option::New | Option::Initial);
        subscription = publisher.subscribe([](const Update&) { });
    }
    ASSERT_TRUE(weakDefaults.expired()) << "the subscription must not keep the object alive";

    subscription.cancel();
}

// The subscription's bookkeeping must not be locked while the subscriber runs,
// or a subscriber that writes the key it observes would deadlock.
TEST(KVOPublisherTest, SubscriberMayWriteTheKeyItObserves)
{
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>();
    std::vector<Update> updates;
    auto subscription = StringKeyPathKVOPublisher(defaults, "key", Option::New | Option::Old)
                            .subscribe([&](const Update& update) {
                                // Recorded before the nested write, so the outer update comes
                                // first in the list.
                                updates.push_back(update);
                                // Writes for a alone: the nested update carries b, does not match
                                // and so ends the recursion.
                                if (update.newValue == kA)
                                    defaults->set("key", *kB);
                            });

    defaults->set("key", *kA);

    EXPECT_EQ(updates, (std::vector<Update> { { kAbsent, kA }, { kA, kB } }));
}

} // namespace
} // namespace TolvanConfig
