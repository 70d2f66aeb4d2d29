/*
 * Checks the option bits of category actions, their translation into the notification centre's own
 * bits, the equality and hashing of categories, and the service that registers them. The option
 * and category tests work on plain values. The service test runs inside withServices() against the
 * fake centre and judges registerCategory() by the categories the centre holds afterwards and by
 * how often it was called.
 */
#include <TolvanNotifications/DIRegistrations.h>
#include <TolvanNotifications/NotificationCategoryService.h>

#include "NotificationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TolvanNotifications {
namespace {

// `raw` holds the package's own bits, `platform` the bits the centre expects for them.
struct OptionsCase {
    const char* name;
    std::int64_t raw;
    std::uint64_t platform;
};

// The two named bits trade places: foreground is 2 here and 4 at the centre, destructive is 4 here
// and 2 there. The value 6 therefore maps to itself and would pass even with a plain copy; the
// single-bit rows are the ones that catch that. Bits without a name vanish: 8 | 16 | 2 leaves only
// foreground, so 4.
const OptionsCase kOptionsCases[] = {
    { "both", 6, 6 },
    { "foreground_becomes_four", 2, 4 },
    { "destructive_becomes_two", 4, 2 },
    { "unnamed_bit_one_dropped", 1, 0 },
    { "high_bits_dropped", 8 | 16 | 2, 4 },
    { "none", 0, 0 },
};

class ActionOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(ActionOptionsTest, MapsToTheCentresOptions)
{
    EXPECT_EQ(platformActionOptions(NotificationCategoryActionOptions(GetParam().raw)), GetParam().platform);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActionOptionsTest, testing::ValuesIn(kOptionsCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(NotificationCategoryActionOptionsTest, SetAlgebraWorksBitByBit)
{
    using namespace NotificationCategoryActionOption;
    const NotificationCategoryActionOptions both { foreground, destructive };
    EXPECT_EQ(both.rawValue, 6);
    EXPECT_EQ(foreground.unioned(destructive), both);
    EXPECT_EQ(both.intersection(foreground), foreground);
    // 6 is 110 and 3 is 011 in binary, so the bits found in just one of them are 101, which is 5.
    // The unnamed bit 1 survives in the raw value; it is dropped only in the translation for the
    // centre.
    EXPECT_EQ(both.symmetricDifference(NotificationCategoryActionOptions(3)).rawValue, 5);
    EXPECT_EQ(both.subtracting(destructive), foreground);
    EXPECT_TRUE(foreground.isSubset(both));
    EXPECT_TRUE(both.isSuperset(destructive));
    EXPECT_TRUE(foreground.isDisjoint(destructive));
    EXPECT_TRUE(NotificationCategoryActionOptions().isEmpty());
    auto options = foreground;
    // insert() tells whether the set changed: true the first time, false once the bit is already
    // there.
    EXPECT_TRUE(options.insert(destructive));
    EXPECT_FALSE(options.insert(destructive));
    options.remove(foreground);
    EXPECT_EQ(options, destructive);
    EXPECT_EQ(std::hash<NotificationCategoryActionOptions> {}(both),
        std::hash<NotificationCategoryActionOptions> {}(NotificationCategoryActionOptions(6)));
}

// Makes a category with one foreground action. Passing another title gives a category with the
// same id that is still unequal.
NotificationCategory category(const std::string& id, const std::string& title = "Reply")
{
    NotificationCategory made(id);
    made.addAction("reply", title, NotificationCategoryActionOption::foreground);
    return made;
}

TEST(NotificationCategoryTest, EqualityAndHashFollowIdAndActionsInOrder)
{
    auto first = category("chat");
    first.addAction("mute", "Mute", NotificationCategoryActionOption::destructive);
    auto second = category("chat");
    second.addAction("mute", "Mute", NotificationCategoryActionOption::destructive);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<NotificationCategory> {}(first), std::hash<NotificationCategory> {}(second));
    // Holds the same two actions as `first`, added the other way round, so only the order differs.
    NotificationCategory reordered("chat");
    reordered.addAction("mute", "Mute", NotificationCategoryActionOption::destructive);
    reordered.addAction("reply", "Reply", NotificationCategoryActionOption::foreground);
    EXPECT_NE(first, reordered);
    EXPECT_NE(category("chat", "Answer"), category("chat"));
}

using NotificationCategoryServiceTest = Testing::NotificationServicesTest;

// Reduces each category to "id:title of its first action", with "-" when it has no action. The
// result is sorted, so comparisons don't depend on the order in which the centre received the
// categories.
std::vector<std::string> titles(const std::vector<Platform::NotificationCategory>& categories)
{
    std::vector<std::string> result;
    for (const auto& made : categories)
        result.push_back(made.identifier + ":" + (made.actions.empty() ? "-" : made.actions.front().title));
    std::sort(result.begin(), result.end());
    return result;
}

TEST_F(NotificationCategoryServiceTest, TheCentreAlwaysGetsTheWholeSet)
{
    withServices([&] {
        // A category the service knows nothing about. It is gone after the first registration,
        // because the centre's set is replaced and not added to.
        center->categories = { { "foreign", {}, {}, 0 } };
        auto service = TolvanDI::DI::resolve(notificationCategoryService);
        service->registerCategory(category("chat"));
        service->registerCategory(category("chat"));
        // Registering an equal category again still calls the centre, though the set stays at one
        // member.
        EXPECT_EQ(center->categoryCalls, 2);
        EXPECT_EQ(titles(center->categories), (std::vector<std::string> { "chat:Reply" }));

        // The same id with another title is a further member; neither replaces the other.
        service->registerCategory(category("chat", "Answer"));
        service->registerCategory(NotificationCategory("empty"));
        EXPECT_EQ(titles(center->categories),
            (std::vector<std::string> { "chat:Answer", "chat:Reply", "empty:-" }));
        // Looked up by title, since two members share the id "chat" and their order is not fixed
        // here.
        const auto reply = std::find_if(center->categories.begin(), center->categories.end(),
            [](const auto& made) { return !made.actions.empty() && made.actions[0].title == "Reply"; });
        // A failed assertion returns only from this lambda, so withServices() still settles the
        // queue afterwards.
        ASSERT_NE(reply, center->categories.end());
        // The last value is foreground in the centre's bits: 2 became 4.
        EXPECT_EQ(reply->actions[0], (Platform::NotificationAction { "reply", "Reply", 4 }));
        EXPECT_TRUE(reply->intentIdentifiers.empty());
        EXPECT_EQ(reply->options, 0u);
    });
}

} // namespace
} // namespace TolvanNotifications
