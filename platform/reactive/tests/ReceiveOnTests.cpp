/*
 * Checks that `receiveOn` moves deliveries onto a queue, keeps their order, and drops values still
 * waiting when the subscription is cancelled. A hand-drained queue makes the moment of delivery
 * explicit in the first tests. The last ones send from a worker thread to the real main queue and
 * run the main loop until the work is done.
 */
#include "Recorder.h"

#include <Platform/MainThread.h>
#include <Platform/PassthroughSubject.h>

#include <gtest/gtest.h>
#include <MainLoop.h>
#include <ManualQueue.h>

#include <thread>
#include <vector>

using namespace Platform;

TEST(ReceiveOnTest, DeliversLaterOnTheQueueInOrder)
{
    ManualQueue queue;
    PassthroughSubject<int> subject;
    Recorder<int> recorder;
    recorder.record(subject.publisher().receiveOn(queue));

    subject.send(1);
    subject.send(2);
    subject.send(3);
    EXPECT_TRUE(recorder.values().empty()) << "nothing arrives before the queue runs";

    queue.drain();
    EXPECT_EQ(recorder.values(), (std::vector<int> { 1, 2, 3 }));
}

TEST(ReceiveOnTest, ValuesQueuedBeforeCancelAreDropped)
{
    ManualQueue queue;
    PassthroughSubject<int> subject;
    Recorder<int> recorder;
    recorder.record(subject.publisher().receiveOn(queue));

    subject.send(1);
    subject.send(2);
    // Both values are already queued here, so the drain below shows that a cancel also covers work
    // posted before it.
    recorder.cancellable().cancel();
    queue.drain();

    EXPECT_TRUE(recorder.values().empty());
}

TEST(ReceiveOnTest, CancelInsideADeliveryDropsTheValuesStillQueued)
{
    ManualQueue queue;
    PassthroughSubject<int> subject;
    std::vector<int> received;
    AnyCancellable cancellable;
    cancellable = subject.publisher().receiveOn(queue).map([](int v) { return v * 2; }).sink([&](int v) {
        received.push_back(v);
        // The first value, 1 doubled to 2, cancels from inside the drain. The queued 2 and 3 would
        // otherwise arrive as 4 and 6.
        cancellable.cancel();
    });

    subject.send(1);
    subject.send(2);
    subject.send(3);
    queue.drain();

    EXPECT_EQ(received, std::vector<int> { 2 });
}

TEST(ReceiveOnTest, MainQueueDeliversOnTheMainThreadInOrder)
{
    PassthroughSubject<int> subject;
    std::vector<int> received;
    // These plain variables need no lock because the callback and the loop condition that reads
    // them run on the main thread.
    bool allOnMainThread = true;
    auto cancellable = subject.publisher().receiveOn(DispatchQueue::main()).sink([&](int v) {
        allOnMainThread = allOnMainThread && isMainThread();
        received.push_back(v);
    });

    constexpr int kCount = 200;
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i)
            subject.send(i);
    });
    worker.join();

    // An assertion that ends the test, as comparing the lists means little unless all 200 values
    // came.
    ASSERT_TRUE(runMainLoopUntil([&] { return received.size() == kCount; }));
    std::vector<int> expected(kCount);
    for (int i = 0; i < kCount; ++i)
        expected[i] = i;
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(allOnMainThread);
}

TEST(ReceiveOnTest, MainQueueDeliversNothingAfterCancel)
{
    PassthroughSubject<int> subject;
    Recorder<int> recorder;
    recorder.record(subject.publisher().receiveOn(DispatchQueue::main()));

    std::thread worker([&] { subject.send(1); });
    // Joining before the cancel makes sure the value was sent while the subscription was still
    // active.
    worker.join();
    recorder.cancellable().cancel();

    // A marker posted after the value runs after it, so once the marker has
    // run the dropped value had its chance.
    bool markerRan = false;
    DispatchQueue::main().async([&] { markerRan = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return markerRan; }));
    EXPECT_TRUE(recorder.values().empty());
}
