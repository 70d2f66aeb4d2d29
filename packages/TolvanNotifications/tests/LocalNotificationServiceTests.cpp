/*
 * Checks how the local notification service talks to the notification centre, using a fake centre
 * that records calls and gives prepared answers. Scheduling encodes the notification, makes sure
 * of authorization and only then adds a request; listing decodes the requests that carry a
 * readable notification. Each test resolves its services inside withServices and waits for futures
 * with result, or uses settle where there is no future to wait for.
 */
#include <cerrno>
#include <TolvanNotifications/LocalNotificationService.h>
#include <TolvanNotifications/NotificationAuthorizationService.h>
#include <TolvanNotifications/NotificationError.h>

#include "NotificationFixtures.h"
#include "NotificationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TolvanNotifications {
namespace {

using TolvanDI::DI;

// Pairs the raw status number the centre reports with the status the service should make of it.
struct StatusCase {
    const char* name;
    int raw;
    NotificationAuthorizationStatus expected;
};

// Provisional and ephemeral permission both count as authorized. A number outside the known range,
// here 5, falls back to notDetermined, so scheduling asks the user and does not refuse outright.
const StatusCase kStatusCases[] = {
    { "not_determined", 0, NotificationAuthorizationStatus::notDetermined },
    { "denied", 1, NotificationAuthorizationStatus::denied },
    { "authorized", 2, NotificationAuthorizationStatus::authorized },
    { "provisional", 3, NotificationAuthorizationStatus::authorized },
    { "ephemeral", 4, NotificationAuthorizationStatus::authorized },
    { "unknown", 5, NotificationAuthorizationStatus::notDetermined },
};

class AuthorizationStatusTest : public Testing::NotificationServicesTest,
                                public testing::WithParamInterface<StatusCase> {};

TEST_P(AuthorizationStatusTest, MapsTheCentresStatusAndSchedulingFollowsIt)
{
    withServices([&] {
        center->authorizationStatus = GetParam().raw;
        // The user says no if asked, so an undecided status ends in refusal too and only the
        // authorized rows reach the centre's add call.
        center->authorizationAnswer = false;
        auto status = DI::resolve(notificationAuthorizationService)->authorizationStatus();
        EXPECT_EQ(result(status)->value(), GetParam().expected);

        auto scheduled = DI::resolve(localNotificationService)->schedule(localNotification("A"));
        const bool authorized = GetParam().expected == NotificationAuthorizationStatus::authorized;
        // The outcome has to be there before peek is used on it below.
        ASSERT_TRUE(result(scheduled));
        EXPECT_EQ(scheduled.peek()->hasValue(), authorized);
        if (!authorized) {
            EXPECT_TRUE(isAccessDenied(scheduled.peek()->error()));
        }
        EXPECT_EQ(center->addCalls.size(), authorized ? 1u : 0u);
        // Only an undecided status asks, once, with alert, sound and badge.
        const bool undecided = GetParam().expected == NotificationAuthorizationStatus::notDetermined;
        // The list covers both calls above, so it also shows that reading the status does not
        // prompt. One entry means one request; 7 is the three options combined in a single mask.
        EXPECT_EQ(center->authorizationRequests, undecided ? std::vector<std::uint64_t> { 7 } : std::vector<std::uint64_t> {});
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthorizationStatusTest, testing::ValuesIn(kStatusCases),
    [](const auto& row) { return std::string(row.param.name); });

using LocalNotificationServiceTest = Testing::NotificationServicesTest;

TEST_F(LocalNotificationServiceTest, UndecidedThenGrantedSchedulesAndAnErrorMeansAccessDenied)
{
    withServices([&] {
        center->authorizationStatus = 0;
        auto service = DI::resolve(localNotificationService);
        auto granted = service->schedule(localNotification("A"));
        EXPECT_EQ(result(granted)->value(), "A");

        // Back to undecided, so the second schedule call has to ask again whatever the first one
        // left behind.
        center->authorizationStatus = 0;
        center->authorizationAnswer = Platform::posixError(ECONNRESET, "the server went away");
        auto failed = service->schedule(localNotification("B"));
        // An error while asking is reported as access denied and not as the connection error
        // itself. Only "A" was added.
        EXPECT_TRUE(isAccessDenied(result(failed)->error()));
        EXPECT_EQ(center->addCalls.size(), 1u);
    });
}

TEST_F(LocalNotificationServiceTest, AnswersWaitForTheCentre)
{
    withServices([&] {
        center->holdAnswers();
        auto scheduled = DI::resolve(localNotificationService)->schedule(localNotification("A"));
        settle();
        // The future must stay open while the centre holds its answers, even after the queued work
        // has run.
        EXPECT_FALSE(scheduled.isReady());
        center->releaseAnswers();
        settle();
        // Released twice because scheduling takes more than one exchange with the centre, and a
        // later question is only put once the earlier one has been answered.
        center->releaseAnswers();
        EXPECT_EQ(result(scheduled)->value(), "A");
    });
}

TEST_F(LocalNotificationServiceTest, ACentreErrorPassesUnchanged)
{
    withServices([&] {
        // Unlike an error while asking for permission, an error from adding keeps its code and
        // message.
        center->addAnswer = Platform::posixError(ENOSPC, "full");
        auto scheduled = DI::resolve(localNotificationService)->schedule(localNotification("A"));
        EXPECT_EQ(result(scheduled)->error(), Platform::posixError(ENOSPC, "full"));
    });
}

TEST_F(LocalNotificationServiceTest, ANotificationThatCannotBeWrittenIsRefusedAndNothingIsAdded)
{
    withServices([&] {
        auto notification = localNotification("A");
        // NaN cannot be written as JSON, so encoding fails before anything reaches the centre, and
        // the user is not asked for permission either.
        notification.trigger = LocalNotification::AfterTimeInterval { std::nan("") };
        auto scheduled = DI::resolve(localNotificationService)->schedule(notification);
        ASSERT_TRUE(result(scheduled));
        EXPECT_TRUE(Platform::hasCode(scheduled.peek()->error(), NotificationErrorCode::encodingFailed));
        EXPECT_TRUE(center->addCalls.empty());
        EXPECT_TRUE(center->authorizationRequests.empty());
    });
}

TEST_F(LocalNotificationServiceTest, TheRequestCarriesTheContentAndTheWholeNotification)
{
    withServices([&] {
        auto service = DI::resolve(localNotificationService);
        const auto full = Fixtures::full();
        // Carries no id, badge, sound or category, so it shows both the generated id and how
        // absent values are passed on.
        auto generated = LocalNotification::make({ .title = "x", .trigger = LocalNotification::AfterTimeInterval { 5 } });
        EXPECT_EQ(result(service->schedule(full))->value(), full.id);
        EXPECT_EQ(result(service->schedule(generated))->value(), generated.id);
        // Stops here on a wrong count, since both entries are indexed below.
        ASSERT_EQ(center->addCalls.size(), 2u);

        const auto& request = center->addCalls[0];
        EXPECT_EQ(request.identifier, full.id);
        EXPECT_EQ(request.content.subtitle, full.subtitle);
        EXPECT_EQ(request.content.badge, full.badge);
        EXPECT_EQ(request.content.categoryIdentifier, "meeting");
        EXPECT_EQ(request.content.sound, Platform::NotificationSound::defaultSound);
        // 10:15:30.7 in Berlin matches second 30; the caller's dictionary travels only inside the JSON.
        EXPECT_EQ(request.trigger,
            Platform::NotificationTrigger(Platform::CalendarTrigger { { 2026, 12, 17, 10, 15, 30 }, false }));
        // The single entry holds the notification's JSON, so the caller's own keys do not appear
        // beside it.
        EXPECT_EQ(request.content.userInfo.size(), 1u);
        // The trigger above has lost the fraction of the second, yet decoding gives back the full
        // value, because it reads the JSON and not the request's fields.
        EXPECT_EQ(decodeLocalNotification(request), full);

        const auto& bare = center->addCalls[1];
        // The platform content has no optional category, so an absent one becomes an empty string,
        // while badge and sound stay unset.
        EXPECT_EQ(bare.content.categoryIdentifier, "");
        EXPECT_FALSE(bare.content.badge);
        EXPECT_FALSE(bare.content.sound);
        EXPECT_EQ(bare.trigger, Platform::NotificationTrigger(Platform::TimeIntervalTrigger { 5, false }));
        auto critical = Fixtures::critical();
        // Built directly, without scheduling, because only the choice of sound matters here.
        EXPECT_EQ(makeNotificationRequest(critical).value().content.sound, Platform::NotificationSound::defaultCritical);
    });
}

// Builds a request the service did not make itself: empty content apart from userInfo, and a timer
// trigger unless another is given, so that by default only the payload can be the reason for
// leaving it out.
Platform::NotificationRequest foreignRequest(std::string id, Platform::PropertyListDictionary userInfo,
    std::optional<Platform::NotificationTrigger> trigger = Platform::TimeIntervalTrigger { 5, false })
{
    Platform::NotificationRequest request { std::move(id), {}, std::move(trigger) };
    request.content.userInfo = std::move(userInfo);
    return request;
}

TEST_F(LocalNotificationServiceTest, OnlyRequestsCarryingAReadableNotificationAreListed)
{
    withServices([&] {
        const auto first = localNotification("first");
        const auto last = localNotification("last");
        auto bytes = [](const LocalNotification& n) { return Platform::PropertyList(n.json().value()); };
        // Complete except for "subtitle", which the reader requires even when there is no text for
        // it.
        QByteArray missingSubtitle = R"({"id":"x","title":"t","body":"b","trigger":{"afterTimeInterval":{"_0":1}}})";
        // Two good requests enclose five that must be skipped without failing the whole list: no
        // key, text in place of bytes, broken JSON, a missing field, and a push. The push carries
        // a perfectly readable notification, so its trigger alone rules it out.
        center->pending = {
            makeNotificationRequest(first).value(),
            foreignRequest("no-key", {}),
            foreignRequest("text", { { kLocalNotificationKey, "not bytes" } }),
            foreignRequest("bad-json", { { kLocalNotificationKey, QByteArray("{") } }),
            foreignRequest("no-subtitle", { { kLocalNotificationKey, missingSubtitle } }),
            foreignRequest("push", { { kLocalNotificationKey, bytes(localNotification("push")) } }, Platform::PushTrigger {}),
            makeNotificationRequest(last).value(),
        };
        // Index 5 is the push and 6 is "last", so the delivered list applies the same trigger rule
        // and keeps one entry.
        center->delivered = { { center->pending[5], {} }, { center->pending[6], {} } };
        auto service = DI::resolve(localNotificationService);
        // The comparison covers order as well: the survivors stay in the order the centre gave.
        EXPECT_EQ(result(service->pendingNotifications())->value(), (std::vector<LocalNotification> { first, last }));
        EXPECT_EQ(result(service->deliveredNotifications())->value(), (std::vector<LocalNotification> { last }));
    });
}

TEST_F(LocalNotificationServiceTest, RemovingHandsTheCentreOneIdentifier)
{
    withServices([&] {
        auto service = DI::resolve(localNotificationService);
        // The service does not check whether the id is known; it passes it on and leaves that to
        // the centre.
        service->removePendingNotification("nothing-pending");
        service->removeDeliveredNotification("D");
        // Removal returns nothing to wait for, so the queued work has to run before the fake is
        // inspected.
        settle();
        // The outer list is the calls and the inner one the ids in a call: one call with one id,
        // and nothing sent to the other removal method.
        EXPECT_EQ(center->removedPending, (std::vector<std::vector<std::string>> { { "nothing-pending" } }));
        EXPECT_EQ(center->removedDelivered, (std::vector<std::vector<std::string>> { { "D" } }));
    });
}

} // namespace
} // namespace TolvanNotifications
