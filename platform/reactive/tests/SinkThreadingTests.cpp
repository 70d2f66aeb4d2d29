#include <Platform/PassthroughSubject.h>

#include <gtest/gtest.h>
#include <ManualQueue.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace Platform;

// Cancelling from another thread while a value is being delivered: cancel
// returns only after that delivery is over, and nothing arrives afterwards.
// Owners rely on this to drop a subscription in their destructor while a
// worker may be sending.
TEST(SinkThreadingTest, CancelFromAnotherThreadWaitsForTheRunningDeliveryAndStopsLaterOnes)
{
    PassthroughSubject<int> subject;
    std::promise<void> entered;
    std::promise<void> cancelling;
    auto cancellingFuture = cancelling.get_future().share();
    std::atomic<bool> deliveryFinished { false };
    std::atomic<int> deliveries { 0 };
    auto cancellable = subject.publisher().sink([&](int v) {
        ++deliveries;
        if (v != 0)
            return;
        entered.set_value();
        cancellingFuture.wait();
        // Widens the window in which a cancel that does not wait would return.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        deliveryFinished = true;
    });

    std::thread worker([&] {
        subject.send(0);
        for (int i = 1; i <= 100; ++i)
            subject.send(i);
    });
    entered.get_future().wait();
    cancelling.set_value();
    cancellable.cancel();
    EXPECT_TRUE(deliveryFinished.load());
    const int deliveredAtCancel = deliveries.load();
    worker.join();

    EXPECT_EQ(deliveries.load(), deliveredAtCancel);
}

// Values sent from several threads reach one sink one at a time.
TEST(SinkThreadingTest, ConcurrentSendsReachASinkOneAtATime)
{
    PassthroughSubject<int> subject;
    std::atomic<bool> inside { false };
    std::atomic<bool> overlapped { false };
    int count = 0; // plain on purpose: deliveries are serialised
    auto cancellable = subject.publisher().sink([&](int) {
        if (inside.exchange(true))
            overlapped = true;
        ++count;
        inside = false;
    });

    constexpr int kThreads = 4;
    constexpr int kSendsPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kSendsPerThread; ++i)
                subject.send(i);
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(count, kThreads * kSendsPerThread);
}

// Subscribing and cancelling on some threads while others send must neither
// crash nor deliver to a cancelled sink.
TEST(SinkThreadingTest, SubscribeAndCancelRaceWithSends)
{
    PassthroughSubject<int> subject;
    std::atomic<bool> stop { false };
    std::atomic<int> lateDeliveries { 0 };
    std::thread sender([&] {
        while (!stop)
            subject.send(1);
    });
    std::vector<std::thread> subscribers;
    for (int t = 0; t < 3; ++t)
        subscribers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto cancelled = std::make_shared<std::atomic<bool>>(false);
                auto cancellable = subject.publisher().sink([&lateDeliveries, cancelled](int) {
                    if (*cancelled)
                        ++lateDeliveries;
                });
                cancellable.cancel();
                *cancelled = true;
            }
        });
    for (auto& thread : subscribers)
        thread.join();
    stop = true;
    sender.join();
    EXPECT_EQ(lateDeliveries.load(), 0);
}

// Cancelling releases the callback, so whatever it captured (often the owner
// itself, through a shared pointer) is freed even while values for it are
// still queued somewhere.
TEST(SinkThreadingTest, CancelReleasesTheCallbackAtOnce)
{
    ManualQueue queue;
    PassthroughSubject<int> subject;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> weak = token;
    auto cancellable = subject.publisher().receiveOn(queue).sink([token](int) { });
    token.reset();
    subject.send(1);

    cancellable.cancel();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(queue.drain(), 1u);
}
