/*
 * Checks the promise and future pair and the dispatch group through their public calls. Callbacks
 * given to a ManualQueue wait there until drain(), so a test can look at the state between a
 * resolve or leave and the callback it causes.
 */
#include <cerrno>
#include <Platform/DispatchGroup.h>
#include <Platform/Future.h>

#include "ManualQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;

TEST(Future, ContinuationsRunOnTheirQueueNeverInsideResolve)
{
    ManualQueue queue;
    auto [promise, future] = Future<int>::make();
    std::vector<int> seen;
    future.then(queue, [&](Result<int> result) { seen.push_back(result.value()); });
    promise.resolve(7);
    EXPECT_TRUE(seen.empty());
    // Attached after the resolve, this one must still go through the queue: run inline, it would
    // put 70 ahead of the 7 that is waiting there.
    future.then(queue, [&](Result<int> result) { seen.push_back(result.value() * 10); });
    promise.resolve(8); // the first answer stands
    queue.drain();
    EXPECT_EQ(seen, (std::vector<int> { 7, 70 }));
}

TEST(Future, FailureTravelsThroughFlatMapWithoutRunningLaterSteps)
{
    ManualQueue queue;
    auto [promise, future] = Future<int>::make();
    int secondSteps = 0;
    auto chained = future.flatMap(queue, [&](Result<int> result) -> Future<std::string> {
        if (result.isError())
            return Future<std::string>::ready(result.error());
        ++secondSteps;
        return Future<std::string>::ready(std::to_string(result.value()));
    });
    promise.resolve(posixError(EIO, "no"));
    queue.drain();
    ASSERT_TRUE(chained.isReady());
    EXPECT_EQ(chained.peek()->error(), posixError(EIO, "no"));
    EXPECT_EQ(secondSteps, 0);
}

TEST(Future, WaitBlocksUntilAnotherThreadResolves)
{
    auto [promise, future] = Future<void>::make();
    std::thread worker([promise = promise] { promise.resolve({}); });
    EXPECT_TRUE(future.wait().hasValue());
    worker.join();
}

TEST(DispatchGroup, NotifiesOnceEveryEnterHasLeftAndIgnoresExtraLeaves)
{
    ManualQueue queue;
    DispatchGroup group;
    int notified = 0;
    group.enter();
    group.enter();
    group.notify(queue, [&] { ++notified; });
    group.leave();
    queue.drain();
    EXPECT_EQ(notified, 0);
    group.leave();
    // A third leave against two enters. The count must stay at zero, or the notify below would not
    // find it there.
    group.leave();
    queue.drain();
    EXPECT_EQ(notified, 1);
    group.notify(queue, [&] { ++notified; }); // already at zero: runs at once
    queue.drain();
    EXPECT_EQ(notified, 2);
}
