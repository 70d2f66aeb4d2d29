/*
 * Checks the main scheduler against real time, running the main loop until a condition holds, and
 * the manual one against a FakeClock that moves only when the test calls advance(). A timer lasts
 * no longer than its handle, so the tests keep handles in locals while the timers are wanted. To
 * show that something did not fire, the main-loop tests wait for a later marker timer and then
 * look at the count.
 */
#include <Platform/Scheduler.h>

#include <Platform/DispatchQueue.h>

#include "MainLoop.h"
#include "ManualScheduler.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Platform;
using namespace std::chrono_literals;

TEST(MainScheduler, RepeatingTimerFiresOnMainQueueUntilInvalidated)
{
    int fired = 0;
    bool alwaysMain = true;
    auto timer = Scheduler::main().scheduleRepeating(Duration(0.01), Duration(0.001), [&] {
        // Once false it stays false, so a single firing off the main queue fails the test.
        alwaysMain = alwaysMain && DispatchQueue::main().isCurrent();
        ++fired;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return fired >= 3; }));
    EXPECT_TRUE(alwaysMain);
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    const int firedAtInvalidation = fired;
    bool marker = false;
    // Due after 50 ms, about five periods of the 10 ms timer, so a timer that outlived
    // invalidate() would have time to raise the count.
    auto probe = Scheduler::main().scheduleOnce(Duration(0.05), [&] { marker = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_EQ(fired, firedAtInvalidation);
}

TEST(MainScheduler, OneShotFiresOnceAndDestroyingHandleCancels)
{
    int fired = 0;
    auto once = Scheduler::main().scheduleOnce(Duration(0.01), [&] { ++fired; });
    bool cancelledFired = false;
    Scheduler::main().scheduleOnce(Duration(0.01), [&] { cancelledFired = true; }).reset();
    ASSERT_TRUE(runMainLoopUntil([&] { return fired == 1; }));
    bool marker = false;
    auto probe = Scheduler::main().scheduleOnce(Duration(0.05), [&] { marker = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return marker; }));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(once->isValid());
    EXPECT_FALSE(cancelledFired);
}

TEST(MainScheduler, ActionMayDestroyItsOwnTimer)
{
    // Declared before the timer is made because the action resets this same handle while it is
    // running.
    std::unique_ptr<TimerHandle> timer;
    int fired = 0;
    timer = Scheduler::main().scheduleRepeating(Duration(0.005), Duration(0), [&] {
        ++fired;
        timer.reset();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return !timer; }));
    // Gives a second firing that was already queued the chance to show up in the count.
    drainMainQueue();
    EXPECT_EQ(fired, 1);
}

// Main-queue timers are Qt timers of the main thread's event loop in every
// build: scheduling one from another thread stops the process naming the
// function.
TEST(MainSchedulerDeathTest, SchedulingOffTheMainThreadStopsTheProcess)
{
    // The statements below start threads, so the child process runs the test binary afresh instead
    // of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { (void)Scheduler::main().scheduleOnce(Duration(1), [] {}); }).join(),
        "MainScheduler::scheduleOnce.* must be called on the main thread");
    EXPECT_DEATH(std::thread([] { (void)Scheduler::main().scheduleRepeating(Duration(1), Duration(0), [] {}); }).join(),
        "MainScheduler::scheduleRepeating.* must be called on the main thread");
}

TEST(ManualScheduler, FiresDueTimersInTimeOrderAndRearmsRepeating)
{
    FakeClock clock;
    ManualScheduler scheduler(clock);
    std::vector<std::string> log;
    auto poll = scheduler.scheduleRepeating(Duration(0.25), Duration(0.025), [&] { log.push_back("poll"); });
    auto read = scheduler.scheduleOnce(Duration(0.3), [&] { log.push_back("read"); });
    const auto start = clock.now();
    // Poll is due at 0.25 and 0.5 and read at 0.3, which gives the order below; the next poll, at
    // 0.75, lies past 0.6.
    scheduler.advance(Duration(0.6));
    EXPECT_EQ(log, (std::vector<std::string> { "poll", "read", "poll" }));
    EXPECT_EQ(clock.now() - start, std::chrono::duration_cast<TimePoint::duration>(Duration(0.6)));
    EXPECT_FALSE(read->isValid());
    poll->invalidate();
    scheduler.advance(Duration(1.0));
    EXPECT_EQ(log.size(), 3u);
    // Both handles still exist here, so a fired one-shot and an invalidated timer must leave the
    // count without being destroyed.
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
}

TEST(ManualScheduler, ClockReadsDueTimeInsideAction)
{
    FakeClock clock;
    ManualScheduler scheduler(clock);
    const auto start = clock.now();
    TimePoint seen;
    auto timer = scheduler.scheduleOnce(Duration(2.0), [&] { seen = clock.now(); });
    scheduler.advance(Duration(5.0));
    // The clock has to stop at the due time on its way to 5 s; jumping straight to the end would
    // read 5 here.
    EXPECT_EQ(seen - start, std::chrono::seconds(2));
}
