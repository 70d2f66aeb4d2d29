/*
 * Checks that an AsyncStream carries values from its continuation to a consumer's queue, and how a
 * stream ends. A ManualQueue stands in for the consumer's queue, so delivery happens only at drain
 * and each test can look at the state before and after it.
 */
#include <Platform/AsyncStream.h>

#include "ManualQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace Platform;

TEST(AsyncStream, BuffersWithoutBoundAndDeliversInOrderOnTheConsumersQueue)
{
    ManualQueue queue;
    auto [stream, continuation] = AsyncStream<int>::make();
    for (int value = 0; value < 1000; ++value)
        EXPECT_TRUE(continuation.yield(value));
    std::vector<int> seen;
    bool done = false;
    stream.forEach(queue, [&](int value) { seen.push_back(value); }, [&] { done = true; });
    // The 1000 buffered values must not be delivered inline by forEach; they wait for the queue to
    // be drained.
    EXPECT_TRUE(seen.empty());
    continuation.yield(1000);
    continuation.finish();
    EXPECT_FALSE(continuation.yield(1001));
    queue.drain();
    // Values 0 to 1000 make 1001; the 1001 yielded after finish was refused and must not show up.
    ASSERT_EQ(seen.size(), 1001u);
    EXPECT_EQ(seen.back(), 1000);
    EXPECT_TRUE(done);
}

TEST(AsyncStream, TerminationRunsOnceAndReleasesWhatItHolds)
{
    struct Tracker { };
    auto tracked = std::make_shared<Tracker>();
    std::weak_ptr<Tracker> watch = tracked;
    int runs = 0;
    ManualQueue queue;
    {
        auto [stream, continuation] = AsyncStream<int>::make();
        // The closure takes the only strong reference, so the weak pointer expires only once the
        // stream has let go of the closure.
        continuation.onTermination([&runs, held = std::move(tracked)] { ++runs; });
        stream.forEach(queue, [](int) { });
        stream.cancel();
        stream.cancel();
        continuation.finish();
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(watch.expired());
        EXPECT_FALSE(continuation.yield(1));
    }
    // Draining afterwards shows that no item left on the queue runs the termination handler a
    // second time.
    queue.drain();
    EXPECT_EQ(runs, 1);
}

TEST(AsyncStream, DestroyingTheConsumerEndEndsTheStream)
{
    int runs = 0;
    std::optional<AsyncStreamContinuation<int>> producer;
    {
        auto [stream, continuation] = AsyncStream<int>::make();
        continuation.onTermination([&] { ++runs; });
        // This copy of the producing end outlives the scope, so the end of the stream must come
        // from the consumer's side going away.
        producer = continuation;
    }
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(producer->yield(3));
}

TEST(AsyncStream, YieldsFromAnotherThreadAllArrive)
{
    ManualQueue queue;
    auto [stream, continuation] = AsyncStream<int>::make();
    int sum = 0;
    stream.forEach(queue, [&](int value) { sum += value; });
    std::thread producer([continuation = continuation] {
        for (int value = 1; value <= 100; ++value)
            continuation.yield(value);
        continuation.finish();
    });
    // Joining first means every yield has happened before the drain. The sum needs no lock, as it
    // changes only on the draining thread: 100 * 101 / 2 = 5050.
    producer.join();
    queue.drain();
    EXPECT_EQ(sum, 5050);
}
