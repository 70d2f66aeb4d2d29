/*
 * Exercises the three kinds of queue: serial queues with their own thread, the main queue on the
 * Qt event loop, and the hand-drained ManualQueue. The cases cover order, the thread work runs on,
 * nested sync and destruction with work pending. The MainQueue cases need a Qt application object
 * and must run on its thread, since they turn the event loop themselves.
 */
#include <Platform/DispatchQueue.h>

#include "MainLoop.h"
#include "ManualQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Platform;

TEST(SerialQueue, RunsItemsInSubmissionOrderOnOneThread)
{
    auto queue = makeSerialQueue(queueLabel("test.order"));
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 200; ++i)
        queue->async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    // Acts as a barrier: the queue is first in, first out, so when this empty item has run, the
    // 200 before it have too. That makes the unguarded vector and set fit to read here.
    queue->sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(threads.size(), 1u);
    // The one thread seen must be the worker, not the thread that submitted the items.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(SerialQueue, SyncReturnsResultAndNestedSyncRunsInline)
{
    auto queue = makeSerialQueue("nested");
    EXPECT_FALSE(queue->isCurrent());
    // The outer call blocks this thread while the worker runs the lambda; the inner call finds
    // itself on the queue and runs inline, giving 41 + 1.
    const int result = queue->syncResult([&] {
        EXPECT_TRUE(queue->isCurrent());
        // Would deadlock on a plain serial queue.
        return queue->syncResult([&] { return 41; }) + 1;
    });
    EXPECT_EQ(result, 42);
}

TEST(SerialQueue, IsCurrentOnlyOnItsOwnThread)
{
    auto first = makeSerialQueue("first");
    auto second = makeSerialQueue("second");
    // Both flags start at the opposite of the expected value, so a work item that never ran would
    // fail the test.
    bool firstSeesSecond = true;
    bool secondSeesItself = false;
    first->sync([&] { firstSeesSecond = second->isCurrent(); });
    second->sync([&] { secondSeesItself = second->isCurrent(); });
    EXPECT_FALSE(firstSeesSecond);
    EXPECT_TRUE(secondSeesItself);
}

TEST(SerialQueue, DestructionRunsQueuedItems)
{
    std::atomic<int> ran { 0 };
    {
        // Leaving this scope destroys the queue, which finishes the queued items and joins its
        // thread, so the count is final afterwards.
        auto queue = makeSerialQueue("drain");
        for (int i = 0; i < 50; ++i)
            queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(SerialQueue, LabelCarriesBundleIdentifier)
{
    EXPECT_EQ(queueLabel("logger"), "app.tolvan.Tolvan.logger");
    EXPECT_EQ(makeSerialQueue(queueLabel("x"))->label(), "app.tolvan.Tolvan.x");
}

TEST(MainQueue, AsyncFromWorkerRunsOnMainThreadInOrder)
{
    std::vector<int> order;
    std::atomic<bool> offMain { false };
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            DispatchQueue::main().async([&, i] {
                if (QThread::currentThread() != QCoreApplication::instance()->thread())
                    offMain = true;
                order.push_back(i);
            });
    });
    // Joining before the loop turns cannot block for long, because async only posts. All 20 items
    // are then waiting for the main thread, which alone touches the vector.
    worker.join();
    ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == 20; }));
    EXPECT_FALSE(offMain.load());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(MainQueue, SyncFromWorkerWaitsForMainLoop)
{
    std::atomic<bool> done { false };
    int value = 0;
    bool ranOnMain = false;
    std::thread worker([&] {
        value = DispatchQueue::main().syncResult([&] {
            ranOnMain = DispatchQueue::main().isCurrent();
            return 7;
        });
        done = true;
    });
    // The loop must turn before the join: the worker is blocked in sync until the main thread runs
    // its item, so joining first would deadlock.
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(ranOnMain);
}

TEST(MainQueue, SyncOnMainThreadRunsInline)
{
    bool ran = false;
    // No loop is running here, so the call can only return if the work is executed directly.
    DispatchQueue::main().sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ManualQueue, RunsNothingUntilDrainedThenEverythingIncludingNewItems)
{
    ManualQueue queue;
    std::vector<int> order;
    queue.async([&] {
        order.push_back(1);
        EXPECT_TRUE(queue.isCurrent());
        // Queued during the drain, behind the item that appends 2, so it runs last and the same
        // drain counts it as the third.
        queue.async([&] { order.push_back(3); });
    });
    queue.async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(queue.pendingCount(), 2u);
    EXPECT_EQ(queue.drain(), 3u);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, MayBeDestroyedByItsOwnWorkItem)
{
    auto queue = makeSerialQueue("self-destroying");
    // Ownership passes to the work item, which deletes the queue; a unique_ptr left in charge
    // would delete it a second time.
    auto* raw = queue.release();
    std::promise<void> destroyed;
    auto done = destroyed.get_future();
    raw->async([raw, &destroyed] {
        // The destructor runs on the queue's own worker here, so it detaches the thread instead of
        // joining itself.
        delete raw;
        // The captures are still valid after the delete, because the worker moved the item out of
        // the queue into a local before running it.
        destroyed.set_value();
    });
    done.wait();
    // The worker finishes on state it still owns; nothing to observe beyond
    // not crashing (run under a sanitizer to see a fault here).
    SUCCEED();
}
