/*
 * Checks the delivery rules of the notification center: order, filtering by name and sender,
 * cancelling inside and outside a delivery, nested posts, the delivering thread and the publisher
 * form. The fixture gives each of its tests a new center and two possible senders. Observers
 * record what they hear in locals captured by reference, and the cancellables are declared after
 * those locals, so an observation ends before the variables it writes to.
 */
#include <Platform/NotificationCenter.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Platform;

namespace {

const char* const kDidSave = "ContextDidSave";
const char* const kDidUndo = "UndoManagerDidUndo";

class NotificationCenterTest : public testing::Test {
protected:
    NotificationCenter center;
    // Only the addresses of these two serve as sender identities; their values are not used.
    int senderA = 0;
    int senderB = 0;
};

TEST_F(NotificationCenterTest, DeliversSynchronouslyInRegistrationOrderWithNameSenderAndUserInfo)
{
    std::vector<std::string> calls;
    auto first = center.observe(kDidSave, nullptr, [&](const Notification& n) {
        calls.push_back("first");
        EXPECT_EQ(n.name, kDidSave);
        EXPECT_EQ(n.sender, &senderA);
        // The lookup must name exactly the posted type: asking for a vector of int would give
        // null.
        EXPECT_THAT(n.value<std::vector<long long>>("insertedIDs"), testing::Pointee(std::vector<long long> { 4, 7 }));
    });
    auto second = center.observe(kDidSave, nullptr, [&](const Notification&) { calls.push_back("second"); });

    center.post(kDidSave, &senderA, { { "insertedIDs", std::vector<long long> { 4, 7 } } });

    EXPECT_EQ(calls, (std::vector<std::string> { "first", "second" }));
}

TEST_F(NotificationCenterTest, ObserversOnlyHearTheirNameAndTheirSender)
{
    std::vector<std::string> heard;
    auto anySender = center.observe(kDidSave, nullptr, [&](const Notification& n) {
        heard.push_back(std::string("any:") + (n.sender == &senderA ? "A" : n.sender == &senderB ? "B" : "none"));
    });
    auto onlyA = center.observe(kDidSave, &senderA, [&](const Notification&) { heard.push_back("onlyA"); });

    center.post(kDidSave, &senderA);
    center.post(kDidSave, &senderB);
    // Posts with a null sender, which does not match the sender given to onlyA.
    center.post(kDidSave);
    center.post(kDidUndo, &senderA);

    // The post from A reaches both observers, the posts from B and from no sender reach only
    // anySender, and the undo post reaches neither, which makes four records.
    EXPECT_EQ(heard, (std::vector<std::string> { "any:A", "onlyA", "any:B", "any:none" }));
}

TEST_F(NotificationCenterTest, RemovalDuringAPostTakesEffectAtOnce)
{
    int secondCalls = 0;
    // Declared ahead of the first observer so that its lambda can capture it, but assigned after
    // it: the canceller has to be registered first to run first.
    AnyCancellable second;
    auto first = center.observe(kDidSave, nullptr, [&](const Notification&) { second.cancel(); });
    second = center.observe(kDidSave, nullptr, [&](const Notification&) { ++secondCalls; });

    // Both entries are already in the copied list when the first observer cancels the second, so a
    // count of 0 shows that the flag is checked before each call.
    center.post(kDidSave);

    EXPECT_EQ(secondCalls, 0);
}

TEST_F(NotificationCenterTest, CancellingOrDestroyingTheObservationStopsDelivery)
{
    int cancelledInside = 0;
    int destroyed = 0;
    AnyCancellable self;
    self = center.observe(kDidSave, nullptr, [&](const Notification&) {
        ++cancelledInside;
        // Cancels the observation whose callback is running; the post's copy of the list keeps the
        // entry alive until the call returns.
        self.cancel();
    });
    {
        auto scoped = center.observe(kDidSave, nullptr, [&](const Notification&) { ++destroyed; });
        // Both observers hear this post. Before the next one, the first has cancelled itself and
        // the second has gone out of scope, so both counts stay at 1.
        center.post(kDidSave);
    }
    center.post(kDidSave);

    EXPECT_EQ(cancelledInside, 1);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(NotificationCenterTest, ObserverMayPostFromInsideADelivery)
{
    std::vector<std::string> heard;
    auto saver = center.observe(kDidSave, nullptr, [&](const Notification&) {
        heard.push_back("save");
        // The nested post locks the registry's mutex again, which works only because the outer
        // post released it before delivering.
        center.post(kDidUndo);
    });
    auto undoer = center.observe(kDidUndo, nullptr, [&](const Notification&) { heard.push_back("undo"); });

    center.post(kDidSave);

    EXPECT_EQ(heard, (std::vector<std::string> { "save", "undo" }));
}

TEST_F(NotificationCenterTest, DeliversOnThePostingThread)
{
    std::thread::id deliveredOn;
    auto observation = center.observe(kDidSave, nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id postedOn;
    std::thread poster([&] {
        postedOn = std::this_thread::get_id();
        center.post(kDidSave);
    });
    // The join orders the thread's writes before the reads below, so the two ids need no lock.
    poster.join();
    EXPECT_EQ(deliveredOn, postedOn);
}

TEST_F(NotificationCenterTest, PublisherDeliversTheSameNotificationsAsObserve)
{
    std::vector<long long> counts;
    auto subscription = center.publisher(kDidSave, &senderA)
                            .map([](const Notification& n) {
                                const auto* count = n.value<long long>("count");
                                // Mapping a missing count to -1 makes a post without user info
                                // visible in the result.
                                return count ? *count : -1;
                            })
                            .sink([&](long long count) { counts.push_back(count); });

    // The 3 is heard, the 4 comes from the other sender, the bare post yields -1 and the 5 follows
    // the cancel, which leaves { 3, -1 }.
    center.post(kDidSave, &senderA, { { "count", 3LL } });
    center.post(kDidSave, &senderB, { { "count", 4LL } });
    center.post(kDidSave, &senderA);
    subscription.cancel();
    center.post(kDidSave, &senderA, { { "count", 5LL } });

    EXPECT_EQ(counts, (std::vector<long long> { 3, -1 }));
}

TEST_F(NotificationCenterTest, ObservationOutlivingItsCenterCancelsQuietly)
{
    auto center2 = std::make_unique<NotificationCenter>();
    auto observation = center2->observe(kDidSave, nullptr, [](const Notification&) { });
    center2.reset();
    // The cancellable outlives the center here, so its callback has to cope with a registry that
    // may be gone.
    observation.cancel();
    EXPECT_FALSE(observation.isActive());
}

} // namespace

TEST(NotificationTest, ValueIsNullForAMissingKeyOrAnotherType)
{
    // The explicit std::string matters: a bare literal would be stored as const char* and the last
    // lookup would give null.
    Notification notification { "n", nullptr, { { "text", std::string("x") } } };
    EXPECT_EQ(notification.value<std::string>("missing"), nullptr);
    EXPECT_EQ(notification.value<int>("text"), nullptr);
    EXPECT_THAT(notification.value<std::string>("text"), testing::Pointee(std::string("x")));
}

TEST(DefaultNotificationCenterTest, IsOneSharedCenter)
{
    int calls = 0;
    // The default center outlives this test, so the name is one that no other test here uses.
    auto observation = NotificationCenter::defaultCenter().observe("DefaultCenterProbe", nullptr, [&](const Notification&) { ++calls; });
    NotificationCenter::defaultCenter().post("DefaultCenterProbe");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
