/*
 * Checks how events from the notification centre reach streams and how the answer travels back.
 * Each stream made by a service adds a delegate to one shared proxy; the proxy is the centre's
 * delegate, offers events to the streams and returns their joined answer. Time moves by hand:
 * settle() runs queued work, and advance() also moves the fake clock, so the waits of half a
 * second and three seconds pass without sleeping. A stream has to stay in scope for as long as it
 * should receive.
 */
#include <TolvanNotifications/LocalNotificationService.h>
#include <TolvanNotifications/RemoteNotificationService.h>
#include <TolvanNotifications/UserNotificationCenterDelegateProxy.h>

#include "NotificationTestSupport.h"

#include <gtest/gtest.h>

namespace TolvanNotifications {
namespace {

using TolvanDI::DI;

// `raw` holds the package's own bits, `platform` what the centre must be given.
struct PresentationCase {
    const char* name;
    std::int64_t raw;
    std::uint64_t platform;
};

// Badge moves from 2 to 1 and the bit 4 moves to 2, while 8 and 16 keep their places. So 18, which
// is 2 | 16, becomes 1 | 16 = 17. Bits without a name, here 1 and 32, are dropped.
const PresentationCase kPresentationCases[] = {
    { "badge_and_banner", 18, 17 },
    { "unnamed_bit_one", 1, 0 },
    { "all_four", 2 | 4 | 8 | 16, 1 | 2 | 8 | 16 },
    { "high_bit_dropped", 32 | 4, 2 },
};

class PresentationOptionsTest : public testing::TestWithParam<PresentationCase> {};

TEST_P(PresentationOptionsTest, CompleteHandsTheCentreItsOptions)
{
    std::optional<std::uint64_t> answered;
    // The payload is a template and complete() is about the options alone, so a plain int serves
    // as the notification.
    const NotificationWillPresentPayload<int> payload { 0, [&](std::uint64_t options) { answered = options; } };
    payload.complete(PresentationOptions(GetParam().raw));
    EXPECT_EQ(answered, GetParam().platform);
}

INSTANTIATE_TEST_SUITE_P(Cases, PresentationOptionsTest, testing::ValuesIn(kPresentationCases),
    [](const auto& row) { return std::string(row.param.name); });

class DelegateProxyTest : public Testing::NotificationServicesTest {
protected:
    // Presents through the centre; the centre's answer lands in `answer`.
    void present(const Platform::DeliveredNotification& notification)
    {
        // Cleared first, so that the answer to an earlier presentation can't be taken for this
        // one.
        answer.reset();
        ASSERT_TRUE(center->present(notification, [this](std::uint64_t options) { answer = options; }));
    }

    // A member and not a local of present(), because the centre may answer long after that call
    // has returned.
    std::optional<std::uint64_t> answer;
};

TEST_F(DelegateProxyTest, EmptyListAnswersAfterHalfASecondAndAStreamMadeMeanwhileStillReceives)
{
    withServices([&] {
        auto service = DI::resolve(localNotificationService);
        const auto note = localNotification("A");
        {
            auto stream = service->willPresentNotifications("other");
        } // ended at once: the list holds only an empty entry
        // The half second counts from here. No live stream is left at this point, so there is
        // nobody to offer the notification to yet.
        present(delivered(note));
        advance(0.3);
        // Made 0.3 seconds into the wait, it must still get the notification that was presented
        // before it existed.
        auto stream = service->willPresentNotifications("A");
        std::vector<std::string> seen;
        stream.forEach(mainQueue, [&](NotificationWillPresentPayload<LocalNotification> payload) {
            seen.push_back(payload.notification.id);
            payload.complete(PresentationOption::banner);
        });
        // 0.3 + 0.19 makes 0.49 seconds. The new stream doesn't cut the wait short; the answer
        // comes only with the last hundredth.
        advance(0.19);
        EXPECT_FALSE(answer);
        advance(0.01);
        EXPECT_EQ(seen, (std::vector<std::string> { "A" }));
        // Banner alone, which is 16 in the centre's bits.
        EXPECT_EQ(answer, 16u);
    });
}

TEST_F(DelegateProxyTest, WithNoStreamLeftTheAnswerIsNothingAfterHalfASecond)
{
    withServices([&] {
        auto service = DI::resolve(localNotificationService);
        auto proxy = DI::resolve(notificationCenterDelegateProxy);
        {
            auto stream = service->didReceiveNotifications("A");
            settle();
            EXPECT_EQ(proxy->delegateCount(), 1u);
        }
        bool responded = false;
        // The stream has ended with its block, so nobody can complete this response; the proxy has
        // to do so itself once the half second is over.
        ASSERT_TRUE(center->respond({ delivered(localNotification("A")), "default" }, [&] { responded = true; }));
        EXPECT_EQ(proxy->delegateCount(), 0u);
        advance(0.49);
        EXPECT_FALSE(responded);
        advance(0.01);
        EXPECT_TRUE(responded);
        // The list has no entries at all now, and presenting gets the same wait as the response
        // did, then the answer 0.
        present(delivered(localNotification("A")));
        advance(0.5);
        EXPECT_EQ(answer, 0u);
    });
}

TEST_F(DelegateProxyTest, TwoConsumersAnswersAreUnited)
{
    withServices([&] {
        auto service = DI::resolve(localNotificationService);
        auto badge = service->willPresentNotifications("A");
        auto banner = service->willPresentNotifications("A");
        // Each consumer completes its own payload. Badge gives 1 and banner gives 16, and the
        // centre must see 17, so neither answer may overwrite the other.
        badge.forEach(mainQueue, [](auto payload) { payload.complete(PresentationOption::badge); });
        banner.forEach(mainQueue, [](auto payload) { payload.complete(PresentationOption::banner); });
        settle();
        present(delivered(localNotification("A")));
        settle();
        EXPECT_EQ(answer, 17u);
    });
}

TEST_F(DelegateProxyTest, ASilentConsumerCountsAsNotShownAfterThreeSeconds)
{
    withServices([&] {
        auto service = DI::resolve(localNotificationService);
        auto stream = service->willPresentNotifications("A");
        int received = 0;
        // Takes the payload but never completes it, which is what starts the long wait to matter.
        stream.forEach(mainQueue, [&](auto) { ++received; });
        settle();
        present(delivered(localNotification("A")));
        // At 2.9 seconds the payload has been delivered once and the centre is still waiting; the
        // next 0.1 reaches the limit of three seconds.
        advance(2.9);
        EXPECT_EQ(received, 1);
        EXPECT_FALSE(answer);
        advance(0.1);
        EXPECT_EQ(answer, 0u);
    });
}

TEST_F(DelegateProxyTest, OtherNotificationsAndOtherModelsAreAnsweredAtOnceWithNothing)
{
    withServices([&] {
        auto local = DI::resolve(localNotificationService)->willPresentNotifications("A");
        auto remote = DI::resolve(remoteNotificationService)->willPresentNotifications();
        int yielded = 0;
        local.forEach(mainQueue, [&](auto) { ++yielded; });
        remote.forEach(mainQueue, [&](auto) { ++yielded; });
        settle();
        // The id doesn't match the local stream's "A", and the time interval trigger makes it no
        // push, so the remote stream passes it over as well.
        present(delivered(localNotification("B")));
        // No clock time passes. Live streams that all decline are answered for at once, unlike an
        // empty list, which waits half a second.
        settle();
        EXPECT_EQ(answer, 0u);
        EXPECT_EQ(yielded, 0);
    });
}

struct ActionCase {
    const char* name;
    std::string actionIdentifier;
    NotificationResponseAction expected;
};

// Only the platform's default identifier becomes the default action. Any other text, "dismiss"
// included, is kept as a custom action under its own name.
const ActionCase kActionCases[] = {
    { "category_action", "reply", NotificationResponseAction::custom("reply") },
    { "opened", Platform::kDefaultActionIdentifier, NotificationResponseAction::defaultAction() },
    { "other_identifier", "dismiss", NotificationResponseAction::custom("dismiss") },
};

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class DidReceiveActionTest : public Testing::NotificationServicesTest,
                             public testing::WithParamInterface<ActionCase> {};

TEST_P(DidReceiveActionTest, ResponseBecomesThePayloadsAction)
{
    withServices([&] {
        auto stream = DI::resolve(localNotificationService)->didReceiveNotifications("A");
        std::optional<NotificationResponseAction> action;
        stream.forEach(mainQueue, [&](auto payload) {
            action = payload.action;
            // Completing the payload is what lets the centre's own completion run, checked below.
            payload.complete();
        });
        settle();
        bool completed = false;
        center->respond({ delivered(localNotification("A")), GetParam().actionIdentifier }, [&] { completed = true; });
        settle();
        EXPECT_EQ(action, GetParam().expected);
        EXPECT_TRUE(completed);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, DidReceiveActionTest, testing::ValuesIn(kActionCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DelegateProxyTest, ServicesCreateNoProxyAndTheFirstStreamInstallsItOnce)
{
    withServices([&] {
        auto local = DI::resolve(localNotificationService);
        auto remote = DI::resolve(remoteNotificationService);
        // Resolving the services alone leaves the centre without a delegate; the streams that
        // follow bring the proxy in.
        EXPECT_EQ(center->delegate(), nullptr);
        auto first = local->willPresentNotifications("A");
        auto second = remote->didReceiveNotifications();
        settle();
        // Resolved only now, because resolving the proxy also installs it as delegate and would
        // defeat the check for null above.
        auto proxy = DI::resolve(notificationCenterDelegateProxy);
        EXPECT_EQ(center->delegate(), proxy);
        EXPECT_EQ(proxy->delegateCount(), 2u);
    });
}

TEST_F(DelegateProxyTest, TheProxyReplacesADelegateSetBefore)
{
    withServices([&] {
        // Held by this variable to the end of the body, so the centre's delegate changes because
        // it was replaced and not because the old one expired.
        auto other = std::make_shared<UserNotificationCenterDelegateProxy>(mainQueue, scheduler);
        center->setDelegate(other);
        auto proxy = DI::resolve(notificationCenterDelegateProxy);
        EXPECT_EQ(center->delegate(), proxy);
    });
}

TEST_F(DelegateProxyTest, AStreamMadeWithoutAProxyNeverYields)
{
    withServices([&] {
        // The first argument is left empty, so the stream has no proxy to register with. The
        // filter accepts everything and can't be the reason why nothing arrives.
        auto stream = makeWillPresentStream<LocalNotification>({}, decodeLocalNotification,
            [](const LocalNotification&) { return true; });
        int yielded = 0;
        stream.forEach(mainQueue, [&](auto) { ++yielded; });
        settle();
        EXPECT_EQ(yielded, 0);
    });
}

} // namespace
} // namespace TolvanNotifications
