/*
 * Checks the remote side: listing pending push requests, filtering what is presented, passing push
 * tokens to handlers, and which services the container shares. The push token test builds its
 * service directly; the others resolve theirs inside withServices() and talk to the fake centre.
 * RecordingHandler turns each callback into a string, so the order and the number of calls can be
 * compared in one step.
 */
#include <cerrno>
#include <TolvanNotifications/PushTokenService.h>
#include <TolvanNotifications/RemoteNotificationService.h>
#include <TolvanNotifications/UserNotificationCenterDelegateProxy.h>

#include "NotificationTestSupport.h"

#include <gtest/gtest.h>

namespace TolvanNotifications {
namespace {

using TolvanDI::DI;
using RemoteNotificationServiceTest = Testing::NotificationServicesTest;

TEST_F(RemoteNotificationServiceTest, ListsOnlyPushRequestsWithTheirContent)
{
    withServices([&] {
        auto plain = pushNotification("plain").request;
        auto badged = pushNotification("badged").request;
        // Zero is a badge of its own and must not be read as absent: the listing has to give 0 for
        // this request and no badge for the plain one.
        badged.content.badge = 0;
        badged.content.categoryIdentifier = "chat";
        badged.content.userInfo = { { "k", 1 } };
        Platform::NotificationRequest calendar { "calendar", {}, Platform::CalendarTrigger {} };
        Platform::NotificationRequest untriggered { "untriggered", {}, std::nullopt };
        // Of five requests two are pushes. The others have a calendar trigger, no trigger and a
        // time interval, and the two pushes must come out in their original order.
        center->pending = { plain, calendar, badged, untriggered,
            makeNotificationRequest(localNotification("local")).value() };
        // result() runs the queue and then peeks at the future, so the dereference relies on the
        // listing needing no clock time.
        auto listed = result(DI::resolve(remoteNotificationService)->pendingNotifications())->value();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].id, "plain");
        EXPECT_EQ(listed[0].title, "Pushed");
        EXPECT_FALSE(listed[0].badge);
        EXPECT_FALSE(listed[0].categoryId);
        EXPECT_EQ(listed[1].badge, 0u);
        EXPECT_EQ(listed[1].categoryId, "chat");
        EXPECT_EQ(listed[1].userInfo, (Platform::PropertyListDictionary { { "k", 1 } }));
    });
}

TEST_F(RemoteNotificationServiceTest, ARejectingFilterYieldsNothingAndAnswersAtOnce)
{
    withServices([&] {
        auto stream = DI::resolve(remoteNotificationService)->willPresentNotifications(
            [](const RemoteNotification&) { return false; });
        int yielded = 0;
        stream.forEach(mainQueue, [&](auto) { ++yielded; });
        settle();
        std::optional<std::uint64_t> answer;
        center->present(pushNotification("p"), [&](std::uint64_t options) { answer = options; });
        // The queue is run but the clock isn't moved, so an answer that waited for a timer would
        // still be missing. An absent answer is not equal to 0 and would fail the check too.
        settle();
        EXPECT_EQ(answer, 0u);
        EXPECT_EQ(yielded, 0);
    });
}

// Records tokens and errors in one list, so that their order relative to each other is kept.
class RecordingHandler final : public PushTokenHandler {
public:
    void didReceivePushToken(const QByteArray& token) override { events.push_back("token:" + token.toStdString()); }
    void didFailToReceivePushToken(const Platform::Error& error) override { events.push_back("error:" + error.message); }
    std::vector<std::string> events;
};

TEST(PushTokenServiceTest, HandlersHearEveryOutcomeAndLateOnesTheLastOnly)
{
    PushTokenServiceImpl service;
    auto early = std::make_shared<RecordingHandler>();
    auto twice = std::make_shared<RecordingHandler>();
    service.addHandler(early);
    service.addHandler(twice);
    // Adding the same handler again isn't merged with the first time: it hears every outcome below
    // twice.
    service.addHandler(twice);
    // Before the first outcome there is nothing to repeat, so adding a handler calls nothing.
    EXPECT_TRUE(early->events.empty());

    service.didRegister("t1");
    auto afterToken = std::make_shared<RecordingHandler>();
    // The token arrives during addHandler() itself; no queue is involved.
    service.addHandler(afterToken);
    EXPECT_EQ(afterToken->events, (std::vector<std::string> { "token:t1" }));

    service.didFailToRegister(Platform::posixError(ENETUNREACH, "offline"));
    auto afterError = std::make_shared<RecordingHandler>();
    // The error has taken the token's place as the last outcome, so this handler hears
    // "error:offline" and never "token:t1".
    service.addHandler(afterError);

    EXPECT_EQ(early->events, (std::vector<std::string> { "token:t1", "error:offline" }));
    EXPECT_EQ(twice->events, (std::vector<std::string> { "token:t1", "token:t1", "error:offline", "error:offline" }));
    EXPECT_EQ(afterToken->events, (std::vector<std::string> { "token:t1", "error:offline" }));
    EXPECT_EQ(afterError->events, (std::vector<std::string> { "error:offline" }));
}

TEST_F(RemoteNotificationServiceTest, RegistrationsShareSingletonsAndMakeFreshServices)
{
    withServices([&] {
        auto firstPush = DI::resolve(pushTokenService);
        auto secondPush = DI::resolve(pushTokenService);
        EXPECT_EQ(firstPush, secondPush);
        auto handler = std::make_shared<RecordingHandler>();
        firstPush->addHandler(handler);
        // The token goes in through one reference and comes out at a handler added through the
        // other, which shows that the state is shared as well.
        secondPush->didRegister("shared");
        EXPECT_EQ(handler->events, (std::vector<std::string> { "token:shared" }));

        EXPECT_EQ(DI::resolve(notificationCategoryService), DI::resolve(notificationCategoryService));
        auto firstLocal = DI::resolve(localNotificationService);
        auto secondLocal = DI::resolve(localNotificationService);
        EXPECT_NE(firstLocal, secondLocal);
        // Both temporaries live until the comparison is done, so two separate objects can't happen
        // to have the same address.
        EXPECT_NE(DI::resolve(remoteNotificationService), DI::resolve(remoteNotificationService));
        EXPECT_NE(DI::resolve(notificationAuthorizationService), DI::resolve(notificationAuthorizationService));
        // Both local services reach the one proxy and the one centre.
        auto a = firstLocal->willPresentNotifications("x");
        auto b = secondLocal->willPresentNotifications("x");
        settle();
        EXPECT_EQ(DI::resolve(notificationCenterDelegateProxy)->delegateCount(), 2u);
        EXPECT_EQ(center->delegate().get(), DI::resolve(notificationCenterDelegateProxy).get());
        // Called for its side effect of running the queue, so that each request has reached the
        // centre before they are counted.
        result(firstLocal->schedule(localNotification("one")));
        result(secondLocal->schedule(localNotification("two")));
        EXPECT_EQ(center->pending.size(), 2u);
    });
}

} // namespace
} // namespace TolvanNotifications
