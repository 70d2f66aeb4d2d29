/*
 * Tests operators whose output depends on time or on which publisher came last. Debounce runs on a
 * fake clock that the test advances by hand, so the intervals are exact and nothing sleeps. The
 * `switchToLatest` tests send publishers through an outer subject and check which inner one may
 * still deliver.
 */
#include "Recorder.h"

#include <Platform/PassthroughSubject.h>
#include <Platform/Publishers.h>
#include <Platform/SequenceOperators.h>

#include <FakeClock.h>
#include <ManualScheduler.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Platform;
using namespace std::chrono_literals;

namespace {

class DebounceTest : public testing::Test {
protected:
    // Order matters here: the scheduler is built on the clock, and the recorder comes last so that
    // its subscription ends before the subject and scheduler are destroyed.
    FakeClock clock;
    ManualScheduler scheduler { clock };
    PassthroughSubject<int> subject;
    Recorder<int> recorder;
};

TEST_F(DebounceTest, OnlyTheLastOfABurstArrivesOnceTheIntervalHasPassedQuietly)
{
    recorder.record(debounce(subject.publisher(), Duration(0.12), scheduler));
    subject.send(1);
    scheduler.advance(Duration(0.1));
    subject.send(2);
    scheduler.advance(Duration(0.1));
    EXPECT_TRUE(recorder.values().empty()) << "the second value restarted the wait";
    subject.send(3);
    // 3 was sent at 0.2 s and is due at 0.32 s. This step stops at 0.319 s, just short of it, and
    // the next one reaches 0.321 s.
    scheduler.advance(Duration(0.119));
    EXPECT_TRUE(recorder.values().empty());
    scheduler.advance(Duration(0.002));
    EXPECT_EQ(recorder.values(), std::vector<int>({ 3 }));
    // A value after a quiet interval goes through on its own.
    subject.send(4);
    scheduler.advance(Duration(0.2));
    EXPECT_EQ(recorder.values(), std::vector<int>({ 3, 4 }));
}

TEST_F(DebounceTest, CancellingDropsTheWaitingValueAndItsTimer)
{
    recorder.record(debounce(subject.publisher(), Duration(0.12), scheduler));
    subject.send(1);
    EXPECT_EQ(scheduler.activeTimerCount(), 1u);
    recorder.cancellable().cancel();
    // Cancelling must remove the timer itself, not merely ignore it when it fires.
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
    scheduler.advance(Duration(1));
    subject.send(2);
    scheduler.advance(Duration(1));
    EXPECT_TRUE(recorder.values().empty());
}

TEST(PrependTest, EachSubscriberGetsTheValueFirstThenTheUpstream)
{
    PassthroughSubject<std::string> subject;
    const auto publisher = prepend(subject.publisher(), std::string("first"));
    Recorder<std::string> early;
    early.record(publisher);
    subject.send("a");
    Recorder<std::string> late;
    // The prepended value belongs to each subscription, so a late subscriber still gets "first",
    // but not the "a" sent before it joined.
    late.record(publisher);
    subject.send("b");
    EXPECT_EQ(early.values(), std::vector<std::string>({ "first", "a", "b" }));
    EXPECT_EQ(late.values(), std::vector<std::string>({ "first", "b" }));
}

class SwitchToLatestTest : public testing::Test {
protected:
    PassthroughSubject<Publisher<int>> outer;
    PassthroughSubject<int> slow;
    PassthroughSubject<int> fast;
    Recorder<int> recorder;
};

TEST_F(SwitchToLatestTest, AnOlderInnerPublisherCanNoLongerDeliverOnceANewerOneCame)
{
    recorder.record(switchToLatest(outer.publisher()));
    outer.send(slow.publisher());
    slow.send(1);
    // From here `slow` is replaced, so its later 3 is dropped while its earlier 1 stays in the
    // list.
    outer.send(fast.publisher());
    fast.send(2);
    // The older request answers late: it must not overtake the newer one.
    slow.send(3);
    fast.send(4);
    EXPECT_EQ(recorder.values(), std::vector<int>({ 1, 2, 4 }));
}

TEST_F(SwitchToLatestTest, AnInnerThatDeliversWhileSubscribingIsFollowedAndCancellingEndsAll)
{
    recorder.record(switchToLatest(outer.publisher()));
    // `Just` delivers 7 while the operator is still subscribing to it, before that call has
    // returned a cancellable to keep.
    outer.send(Just(7));
    outer.send(fast.publisher());
    fast.send(8);
    recorder.cancellable().cancel();
    // 9 tests that the inner subscription has ended, and the 10 below tests the same for the outer
    // one.
    fast.send(9);
    outer.send(Just(10));
    EXPECT_EQ(recorder.values(), std::vector<int>({ 7, 8 }));
}

} // namespace
