/*
 * Pins down who receives a value when the subscriber list changes around a send. A send walks a
 * copy of the list taken at its start and skips entries cancelled since, so subscribers added,
 * cancelled or re-entered during delivery each have a defined result. Other tests tie a
 * subscription's life to its cancellable, and show that a publisher can outlive its subject. All
 * sends are synchronous on the test's thread.
 */
#include "Recorder.h"

#include <Platform/PassthroughSubject.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Platform;

TEST(PassthroughSubjectTest, DeliversEachValueInOrderToSubscribersInSubscriptionOrder)
{
    PassthroughSubject<int> subject;
    std::vector<std::string> calls;
    auto first = subject.publisher().sink([&](int v) { calls.push_back("first:" + std::to_string(v)); });
    auto second = subject.publisher().sink([&](int v) { calls.push_back("second:" + std::to_string(v)); });

    subject.send(1);
    subject.send(2);

    EXPECT_EQ(calls, (std::vector<std::string> { "first:1", "second:1", "first:2", "second:2" }));
}

TEST(PassthroughSubjectTest, ValuesSentBeforeSubscribingAreNotReplayed)
{
    PassthroughSubject<int> subject;
    subject.send(1);
    Recorder<int> recorder;
    recorder.record(subject.publisher());
    subject.send(2);
    EXPECT_EQ(recorder.values(), std::vector<int> { 2 });
}

TEST(PassthroughSubjectTest, SubscriberAddedDuringSendMissesThatValue)
{
    PassthroughSubject<int> subject;
    Recorder<int> late;
    bool subscribed = false;
    auto first = subject.publisher().sink([&](int) {
        // The exchange lets only the first call subscribe; recording again on the second send
        // would replace the subscription being tested.
        if (!std::exchange(subscribed, true))
            late.record(subject.publisher());
    });

    // The list was copied before `late` joined it, so 1 passes it by. The next send makes a fresh
    // copy that includes `late`.
    subject.send(1);
    subject.send(2);

    EXPECT_EQ(late.values(), std::vector<int> { 2 });
}

TEST(PassthroughSubjectTest, SubscriberCancelledDuringSendIsNotCalledAfterwards)
{
    PassthroughSubject<int> subject;
    Recorder<int> second;
    // `first` subscribed earlier, so it runs earlier in each send. `second` is still in the copied
    // list at that point, and only its cleared active flag keeps 1 from reaching it.
    auto first = subject.publisher().sink([&](int) { second.cancellable().cancel(); });
    second.record(subject.publisher());

    subject.send(1);
    subject.send(2);

    EXPECT_TRUE(second.values().empty());
}

TEST(PassthroughSubjectTest, CancellingInsideOwnCallbackStopsDelivery)
{
    PassthroughSubject<int> subject;
    std::vector<int> received;
    // Declared ahead of the assignment so that the callback can name it. Nothing is delivered
    // while subscribing to this subject, so the callback first runs once the variable holds the
    // real subscription.
    AnyCancellable cancellable;
    cancellable = subject.publisher().sink([&](int v) {
        received.push_back(v);
        cancellable.cancel();
    });
    // Keeps another entry behind the one that removes itself, so the send has to go on past a
    // removal made in the middle of its walk.
    auto later = subject.publisher().sink([](int) { });

    subject.send(1);
    subject.send(2);

    EXPECT_EQ(received, std::vector<int> { 1 });
    EXPECT_FALSE(cancellable.isActive());
}

TEST(PassthroughSubjectTest, DestroyingTheCancellableEndsTheSubscription)
{
    PassthroughSubject<int> subject;
    std::vector<int> received;
    {
        auto cancellable = subject.publisher().sink([&](int v) { received.push_back(v); });
        subject.send(1);
    }
    // The closing brace above destroyed the cancellable, which ends the subscription without an
    // explicit cancel.
    subject.send(2);
    EXPECT_EQ(received, std::vector<int> { 1 });
}

TEST(PassthroughSubjectTest, CancellableMovedIntoASetLivesAsLongAsTheSet)
{
    PassthroughSubject<int> subject;
    std::vector<int> received;
    CancellableSet set;
    set.insert(subject.publisher().sink([&](int v) { received.push_back(v); }));
    subject.send(1);
    set.clear();
    subject.send(2);
    EXPECT_EQ(received, std::vector<int> { 1 });
}

TEST(PassthroughSubjectTest, SendFromInsideACallbackReachesEverySubscriber)
{
    PassthroughSubject<int> subject;
    std::vector<int> received;
    // The check on 1 ends the recursion, because the nested send calls this callback again with 2.
    // Order of calls: `resender` gets 1, `resender` gets 2, `recorder` gets 2, then `recorder`
    // gets 1.
    auto resender = subject.publisher().sink([&](int v) {
        if (v == 1)
            subject.send(2);
    });
    auto recorder = subject.publisher().sink([&](int v) { received.push_back(v); });

    subject.send(1);

    // The nested send runs to completion before the outer one goes on.
    EXPECT_EQ(received, (std::vector<int> { 2, 1 }));
}

TEST(PassthroughSubjectTest, PublisherOutlivingTheSubjectDeliversNothingAndStaysUsable)
{
    // The optional lets the test destroy the subject while the publisher is still in scope.
    std::optional<PassthroughSubject<int>> subject(std::in_place);
    auto publisher = subject->publisher();
    Recorder<int> recorder;
    recorder.record(publisher);
    subject.reset();

    Recorder<int> later;
    // The publisher shares ownership of the subscriber list, so subscribing and cancelling after
    // the subject's end still work on a live object.
    later.record(publisher);
    recorder.cancellable().cancel();
    EXPECT_TRUE(recorder.values().empty());
    EXPECT_TRUE(later.values().empty());
}
