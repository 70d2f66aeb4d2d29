/*
 * Drives Animator on a clock that moves when a test says so, which makes each frame's value and
 * each completion predictable. Animations take their start time when they are made, wait in a
 * table under a key, and are stepped by ticks from a display link that start() obtains. The tests
 * pin when completions run, with true for a natural end and false for removal or replacement, and
 * how long the link lives. The harder ones change the table, or destroy the animator, from inside
 * a callback.
 */
#include <TolvanUI/Animator.h>

#include <ManualAnimationTimebase.h>

#include <QPointF>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace TolvanUI;

namespace {

// An animator on the manual clock, with a log of every callback.
class AnimatorTest : public testing::Test {
protected:
    // The name goes into the logs and is separate from the key passed to add(), so two animations
    // that use one key in turn can be told apart. The start time is read from the clock here, not
    // in add().
    BasicAnimation<double> make(const std::string& name, double from, double to, double duration)
    {
        return BasicAnimation<double>(
            from, to, duration, [this, name](const double& value) { updates.push_back({ name, value }); },
            [this, name](bool finished) { completions.push_back(name + (finished ? ":true" : ":false")); });
    }

    // Counts matching entries, for tests where two completions may come in either order.
    int completionsOf(const std::string& entry) const
    {
        return static_cast<int>(std::count(completions.begin(), completions.end(), entry));
    }

    // Declared before the animator so that it exists first and is destroyed last, as the
    // animator's link runs on this clock.
    Platform::ManualAnimationTimebase timebase;
    std::unique_ptr<Animator> animator = std::make_unique<Animator>();
    std::vector<std::pair<std::string, double>> updates;
    std::vector<std::string> completions;
};

TEST_F(AnimatorTest, RunsFromStartToEndThenCompletesAndStopsItsLink)
{
    animator->add(make("a", 0, 100, 1.0), "a");
    animator->start();
    EXPECT_TRUE(animator->isRunning());

    timebase.advance(0.25);
    ASSERT_EQ(updates.size(), 1u);
    // A quarter of the duration has passed, so the value is the eased quarter and not 25.
    EXPECT_DOUBLE_EQ(updates.back().second, 100 * cubicEaseInOut(0.25));
    timebase.advance(0.75);
    // Compared with EXPECT_EQ and not a tolerance: the end value must be delivered itself, not a
    // result of interpolation that comes close to it.
    EXPECT_EQ(updates.back().second, 100.0) << "the last frame delivers exactly the end value";
    EXPECT_EQ(completions, std::vector<std::string>({ "a:true" }));
    EXPECT_EQ(animator->animation("a"), nullptr);
    EXPECT_FALSE(animator->isRunning());
    EXPECT_EQ(timebase.runningLinkCount(), 0);
}

TEST_F(AnimatorTest, AddingAloneAdvancesNothingAndMakesNoLink)
{
    animator->add(make("a", 0, 1, 1.0), "a");
    // Frames pass on the clock, but without start() there is no link to carry them to the
    // animator.
    timebase.runFrames(10);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(timebase.madeLinkCount(), 0);
    EXPECT_NE(animator->animation("a"), nullptr);
}

TEST_F(AnimatorTest, StartWithAnEmptyTableMakesNoLink)
{
    animator->start();
    EXPECT_FALSE(animator->isRunning());
    EXPECT_EQ(timebase.madeLinkCount(), 0);
}

// The second start() comes while the link runs, the third after it went idle. The count stays at 1
// in both cases, so the link is kept and started again.
TEST_F(AnimatorTest, StartWhileRunningChangesNothingAndOneLinkServesEveryRun)
{
    animator->add(make("a", 0, 1, 0.1), "a");
    animator->start();
    animator->start();
    EXPECT_EQ(timebase.madeLinkCount(), 1);
    timebase.runUntilIdle();
    animator->add(make("b", 0, 1, 0.1), "b");
    animator->start();
    EXPECT_TRUE(animator->isRunning());
    EXPECT_EQ(timebase.madeLinkCount(), 1);
}

TEST_F(AnimatorTest, AddingUnderAHeldKeyCompletesTheOldBeforeStoringTheNew)
{
    bool sawEmptyKey = false;
    animator->add(BasicAnimation<double>(0, 1, 1.0, {},
                      [&](bool finished) {
                          completions.push_back(finished ? "old:true" : "old:false");
                          // Looked up from inside the old completion, when the old animation must
                          // already be out of the table and the new one not yet in it.
                          sawEmptyKey = animator->animation("k") == nullptr;
                      }),
        "k");
    animator->add(make("new", 0, 1, 1.0), "k");
    EXPECT_EQ(completions, std::vector<std::string>({ "old:false" }));
    EXPECT_TRUE(sawEmptyKey);
    EXPECT_NE(animator->animation("k"), nullptr);
}

// The replacement is made at the clock's start and added 0.5 later. Its start time stays that of
// its making.
TEST_F(AnimatorTest, AReplacementKeepsTheStartTimeOfItsCreation)
{
    animator->add(make("old", 0, 1, 1.0), "k");
    auto replacement = make("new", 0, 1, 1.0);
    timebase.setNow(timebase.now() + 0.5);
    animator->add(std::move(replacement), "k");
    ASSERT_NE(animator->animation("k"), nullptr);
    EXPECT_EQ(animator->animation("k")->startTime(), Platform::ManualAnimationTimebase::kStartTime);
}

TEST_F(AnimatorTest, AnAnimationAddedLateStartsPartWay)
{
    auto animation = make("a", 0, 100, 1.0);
    timebase.setNow(timebase.now() + 0.5);
    animator->add(std::move(animation), "a");
    animator->start();
    // A frame with no time passed is enough: the animation was made 0.5 before start(), so its
    // first value is already the middle one. An ease-in-out curve passes through its midpoint,
    // which gives 50.
    timebase.advance(0.0);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_DOUBLE_EQ(updates.back().second, 50.0) << "half of the time passed before it was added";
}

TEST_F(AnimatorTest, ATickBeforeTheStartTimeDeliversExactlyTheStartValue)
{
    animator->add(make("a", 3.25, 9, 1.0), "a");
    // Calls tick() directly, without start(), with a time one second before the start. Progress
    // has to be held at 0, or the value would fall outside the range from 3.25 to 9.
    animator->tick(timebase.now() - 1.0);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates.back().second, 3.25);
    EXPECT_TRUE(completions.empty());
}

// Dividing elapsed time by a duration of 0 gives no usable progress, so this case must go straight
// to the end value.
TEST_F(AnimatorTest, ZeroDurationDeliversTheEndAndCompletesInItsFirstTick)
{
    animator->add(make("a", 0, 7, 0.0), "a");
    animator->start();
    timebase.advance(0.001);
    EXPECT_EQ(updates, (std::vector<std::pair<std::string, double>> { { "a", 7.0 } }));
    EXPECT_EQ(completions, std::vector<std::string>({ "a:true" }));
    EXPECT_FALSE(animator->isRunning());
}

TEST_F(AnimatorTest, TwoAnimationsEndingInOneTickBothCompleteThenTheLinkStops)
{
    animator->add(make("a", 0, 1, 0.5), "a");
    animator->add(make("b", 0, 1, 0.5), "b");
    animator->start();
    // Overshoots the duration by 0.1 so that both animations are past their end in the same frame.
    timebase.advance(0.6);
    EXPECT_EQ(completionsOf("a:true"), 1);
    EXPECT_EQ(completionsOf("b:true"), 1);
    EXPECT_EQ(timebase.runningLinkCount(), 0);
}

TEST_F(AnimatorTest, RemovingAMissingKeyCallsAndReturnsNothing)
{
    EXPECT_EQ(animator->removeAnimation("none"), nullptr);
    EXPECT_TRUE(completions.empty());
}

// Removal empties the table but leaves the link alone. The following tick finds nothing to step
// and stops it, without completing the removed animation again.
TEST_F(AnimatorTest, RemovingCompletesWithFalseOnceAndTheNextTickStopsTheLink)
{
    animator->add(make("a", 0, 1, 1.0), "a");
    animator->start();
    EXPECT_NE(animator->removeAnimation("a"), nullptr);
    EXPECT_EQ(completions, std::vector<std::string>({ "a:false" }));
    EXPECT_TRUE(animator->isRunning()) << "the link stops on the next tick, not at once";
    timebase.advance(0.1);
    EXPECT_FALSE(animator->isRunning());
    EXPECT_EQ(completions.size(), 1u);
}

TEST_F(AnimatorTest, RemoveAllCompletesEachWithFalseOnce)
{
    animator->add(make("a", 0, 1, 1.0), "a");
    animator->add(make("b", 0, 1, 1.0), "b");
    animator->start();
    animator->removeAllAnimations();
    EXPECT_EQ(completionsOf("a:false"), 1);
    EXPECT_EQ(completionsOf("b:false"), 1);
    EXPECT_EQ(animator->animationCount(), 0u);
    // Later frames must add no third completion.
    timebase.runFrames(5);
    EXPECT_EQ(completions.size(), 2u);
}

TEST_F(AnimatorTest, StopKeepsTheAnimationsAndTheLinkForTheNextStart)
{
    animator->add(make("a", 0, 1, 1.0), "a");
    animator->start();
    timebase.advance(0.1);
    animator->stop();
    EXPECT_FALSE(animator->isRunning());
    // The link is stopped, so these frames bring no update and the count stays at the one from
    // before stop().
    timebase.runFrames(5);
    EXPECT_EQ(updates.size(), 1u);
    animator->start();
    timebase.runUntilIdle();
    EXPECT_EQ(completions, std::vector<std::string>({ "a:true" }));
    EXPECT_EQ(timebase.madeLinkCount(), 1);
}

// The mend: an animation that finishes takes its key out of the table only
// while the key still holds it.
TEST_F(AnimatorTest, ACompletionThatChainsANewAnimationUnderItsOwnKeyKeepsIt)
{
    animator->add(BasicAnimation<double>(0, 1, 0.5, {},
                      [&](bool finished) {
                          completions.push_back(finished ? "first:true" : "first:false");
                          // Runs while the tick is still finishing the first animation. If the
                          // tick then erased "k" without looking at what it holds, it would throw
                          // away the second animation.
                          animator->add(make("second", 1, 2, 0.5), "k");
                      }),
        "k");
    animator->start();
    timebase.advance(0.5);
    EXPECT_EQ(completions, std::vector<std::string>({ "first:true" }));
    ASSERT_NE(animator->animation("k"), nullptr) << "the chained animation survives its predecessor's removal";
    EXPECT_TRUE(animator->isRunning());
    timebase.runUntilIdle();
    EXPECT_EQ(completions, std::vector<std::string>({ "first:true", "second:true" }));
    EXPECT_EQ(updates.back(), (std::pair<std::string, double> { "second", 2.0 }));
}

// One animation's update callback replaces or removes another key's
// animation in the tick where that one ends too. The table's order is its
// own, so each case runs with the keys and the order of adding both ways
// round; in some of them the victim is stepped after the callback changed it.
struct SameTickCase {
    const char* name;
    const char* actor;
    const char* victim;
    // True when the actor adds a new animation under the victim's key, false when it removes the
    // victim.
    bool replaces;
    bool actorAddedFirst;
};

// Two ways of naming the actor, two actions and two orders of adding give eight rows, so whichever
// way the table orders its keys, the victim is met both before and after the actor.
const SameTickCase kSameTickCases[] = {
    { "a_replaces_b", "a", "b", true, true },
    { "b_replaces_a", "b", "a", true, true },
    { "a_replaces_b_added_after", "a", "b", true, false },
    { "b_replaces_a_added_after", "b", "a", true, false },
    { "a_removes_b", "a", "b", false, true },
    { "b_removes_a", "b", "a", false, true },
    { "a_removes_b_added_after", "a", "b", false, false },
    { "b_removes_a_added_after", "b", "a", false, false },
};

class AnimatorSameTickTest : public AnimatorTest, public testing::WithParamInterface<SameTickCase> {};

TEST_P(AnimatorSameTickTest, TheVictimCompletesOnceAndAReplacementRunsOn)
{
    const auto& row = GetParam();
    const QString victim = QString::fromLatin1(row.victim);
    bool acted = false;
    // Acts on its end value, which arrives in the tick at 0.5 where the victim ends too. The acted
    // flag limits it to one action.
    BasicAnimation<double> actor(0, 1, 0.5, [&](const double& value) {
        if (value != 1.0 || acted)
            return;
        acted = true;
        if (row.replaces)
            animator->add(make("replacement", 0, 1, 0.5), victim);
        else
            animator->removeAnimation(victim);
    });
    if (row.actorAddedFirst) {
        animator->add(std::move(actor), QString::fromLatin1(row.actor));
        animator->add(make("victim", 0, 1, 0.5), victim);
    } else {
        animator->add(make("victim", 0, 1, 0.5), victim);
        animator->add(std::move(actor), QString::fromLatin1(row.actor));
    }
    animator->start();
    timebase.advance(0.5);
    // The sum is checked because the result depends on the table's order: a victim stepped first
    // ends with true, one replaced or removed before its step ends with false. Either way it must
    // be told once.
    EXPECT_EQ(completionsOf("victim:true") + completionsOf("victim:false"), 1);
    // A replacement is made at 0.5 with a duration of 0.5, so it must still be in the table after
    // this tick.
    EXPECT_EQ(animator->animation(victim) != nullptr, row.replaces);

    timebase.runUntilIdle();
    EXPECT_EQ(completionsOf("victim:true") + completionsOf("victim:false"), 1);
    EXPECT_EQ(completionsOf("replacement:true"), row.replaces ? 1 : 0);
    EXPECT_EQ(completionsOf("replacement:false"), 0);
    EXPECT_FALSE(animator->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Orders, AnimatorSameTickTest, testing::ValuesIn(kSameTickCases),
    [](const auto& row) { return std::string(row.param.name); });

// Adding "new" completes the old animation, whose completion puts "sneaked" under the same key.
// The key is held again, so "sneaked" has to be completed with false as well before "new" goes in.
// Storing over it would lose its completion.
TEST_F(AnimatorTest, AReplacementAddedByTheOldCompletionIsItselfCompletedBeforeTheNewIsStored)
{
    animator->add(BasicAnimation<double>(0, 1, 1.0, {}, [&](bool) { animator->add(make("sneaked", 0, 1, 1.0), "k"); }),
        "k");
    animator->add(make("new", 0, 1, 1.0), "k");
    EXPECT_EQ(completions, std::vector<std::string>({ "sneaked:false" }));
    animator->start();
    timebase.runUntilIdle();
    EXPECT_EQ(completions, std::vector<std::string>({ "sneaked:false", "new:true" }));
}

// A failed link must leave no half-started state: the animator reports that it isn't running,
// keeps its animation, and asks for a link again on the next start().
TEST_F(AnimatorTest, ALinkThatCannotBeMadeLeavesTheAnimationsAndTheNextStartRetries)
{
    timebase.setLinksFail(true);
    animator->add(make("a", 0, 1, 0.5), "a");
    animator->start();
    EXPECT_FALSE(animator->isRunning());
    timebase.runFrames(5);
    EXPECT_TRUE(updates.empty());
    EXPECT_NE(animator->animation("a"), nullptr);

    timebase.setLinksFail(false);
    animator->start();
    timebase.runUntilIdle();
    EXPECT_EQ(completions, std::vector<std::string>({ "a:true" }));
}

// Destruction differs from removeAllAnimations() here: it calls no completion, not even with
// false.
TEST_F(AnimatorTest, DestroyingTheAnimatorCompletesNothingAndStopsItsLink)
{
    animator->add(make("a", 0, 1, 1.0), "a");
    animator->start();
    animator.reset();
    EXPECT_EQ(timebase.runningLinkCount(), 0);
    timebase.runFrames(5);
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(updates.empty());
}

// The callback destroys the animator, and with it the table holding the callback, while tick() is
// on the stack. After the callback returns, the tick must touch neither. Whether "b" was stepped
// first depends on the table's order, so the updates aren't checked.
TEST_F(AnimatorTest, ACallbackMayDestroyTheAnimatorMidTick)
{
    animator->add(BasicAnimation<double>(0, 1, 0.5, [&](const double&) { animator.reset(); }), "a");
    animator->add(make("b", 0, 1, 1.0), "b");
    animator->start();
    timebase.advance(0.6);
    EXPECT_EQ(animator, nullptr);
    EXPECT_TRUE(completions.empty());
    timebase.runFrames(3);
}

TEST_F(AnimatorTest, PointsInterpolatePerComponent)
{
    std::vector<QPointF> points;
    BasicAnimation<QPointF> animation(QPointF(0, 0), QPointF(10, -20), 1.0,
        [&](const QPointF& point) { points.push_back(point); });
    // Linear easing makes half the time exactly half the way in both coordinates: (5, -10).
    animation.easing = [](double t) { return t; };
    animator->add(std::move(animation), "contentOffset");
    animator->start();
    timebase.advance(0.5);
    timebase.advance(0.5);
    EXPECT_EQ(points, (std::vector<QPointF> { QPointF(5, -10), QPointF(10, -20) }));
}

TEST(AnimatorThreadTest, UseOffTheMainThreadStopsTheProcess)
{
    Animator animator;
    // The death test runs its statement in a child process, so the expected abort ends that child
    // and the test run continues.
    EXPECT_DEATH(std::thread([&] { animator.removeAllAnimations(); }).join(),
        "removeAllAnimations.* must be called on the main thread");
}

} // namespace
