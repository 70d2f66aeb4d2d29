/*
 * Checks that a subject holding a value hands it to a new subscriber before `sink` returns and
 * then passes on each later send. Deliveries are collected in a list and the whole list is
 * compared, so order and count are tested along with content. Everything runs on the test's own
 * thread, so the list can be read right after a send.
 */
#include "Recorder.h"

#include <Platform/CurrentValueSubject.h>
#include <Platform/Published.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Platform;

TEST(CurrentValueSubjectTest, DeliversCurrentValueFirstThenEverySend)
{
    CurrentValueSubject<std::string> subject("a");
    Recorder<std::string> recorder;
    recorder.record(subject.publisher());
    EXPECT_EQ(recorder.values(), std::vector<std::string> { "a" }) << "initial value arrives before sink returns";

    subject.send("b");
    subject.send("c");
    EXPECT_EQ(recorder.values(), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(subject.value(), "c");
}

TEST(CurrentValueSubjectTest, LateSubscriberStartsWithTheLatestValue)
{
    CurrentValueSubject<int> subject(1);
    subject.send(2);
    Recorder<int> recorder;
    recorder.record(subject.publisher());
    EXPECT_EQ(recorder.values(), std::vector<int> { 2 });
}

TEST(CurrentValueSubjectTest, SubscribersSeeTheNewValueWhenReadingDuringDelivery)
{
    CurrentValueSubject<int> subject(1);
    std::vector<int> readBack;
    // The subject stores a new value before it calls subscribers and holds no lock while they run.
    // Reading `value()` in the callback therefore neither blocks nor returns the old value: 1
    // during subscribing, 5 during the send.
    auto cancellable = subject.publisher().sink([&](int) { readBack.push_back(subject.value()); });
    subject.send(5);
    EXPECT_EQ(readBack, (std::vector<int> { 1, 5 }));
}

TEST(CurrentValueSubjectTest, CancellingOtherSubscriptionsDuringTheInitialValueDoesNotDeadlock)
{
    CurrentValueSubject<int> subject(1);
    CancellableSet set;
    set.insert(subject.publisher().sink([](int) { }));
    std::vector<int> received;
    // The first value arrives inside `sink`; the callback ends the set, the
    // way a view model drops its subscriptions once a wanted state shows up.
    auto other = subject.publisher().sink([&](int v) {
        received.push_back(v);
        // `other` is not in the set, so clearing it leaves this subscription alive and 2 still
        // arrives. On that second call the set is already empty.
        set.clear();
    });
    EXPECT_TRUE(set.isEmpty());
    subject.send(2);
    EXPECT_EQ(received, (std::vector<int> { 1, 2 }));
}

TEST(PublishedTest, PublishesCurrentValueThenEachSet)
{
    Published<bool> isShown(false);
    Recorder<bool> recorder;
    recorder.record(isShown.publisher());

    // Assignment and `set` both publish, giving the last two entries of the expected list.
    isShown = true;
    isShown.set(false);

    EXPECT_EQ(recorder.values(), (std::vector<bool> { false, true, false }));
    EXPECT_FALSE(isShown.value());
}
