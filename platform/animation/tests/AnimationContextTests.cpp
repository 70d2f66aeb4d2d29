/*
 * Checks when animation groups apply their changes and when their completions run. Tests open a
 * group, change widget frames in it and step the manual clock, while completions add names to a
 * shared list that shows their order. Normally a completion waits for a frame, even if nothing was
 * animated, and an outer group waits for the groups nested in it. Replaced animations, deleted
 * widgets and a missing frame clock are covered too, as each must still complete its group. One
 * test stands apart from the fixture and checks that groups refuse to run off the main thread.
 */
#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>

#include <ManualAnimationTimebase.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Platform;

namespace {

// Groups and their completions on the manual clock: frames come only when the
// test advances it.
class AnimationContextTest : public testing::Test {
protected:
    // A group of `seconds` along a straight line that moves `widget` to `frame`.
    static void moveInGroup(QWidget& widget, const QRect& frame, double seconds, std::function<void()> completion)
    {
        AnimationContext::runAnimationGroup(
            [&](AnimationContext& context) {
                context.setDuration(seconds);
                // On a straight line the expected positions follow directly from the elapsed share
                // of the duration.
                context.setTimingFunction(TimingFunction::linear());
                context.setAllowsImplicitAnimation(true);
                setFrame(widget, frame);
            },
            std::move(completion));
    }

    ManualAnimationTimebase timebase;
    QWidget parent;
    // Both widgets belong to the parent, which deletes them. A test that deletes one early is
    // fine, since a QObject leaves its parent's child list when destroyed.
    QWidget* first = new QWidget(&parent);
    QWidget* second = new QWidget(&parent);
    std::vector<std::string> events;
};

TEST_F(AnimationContextTest, ImplicitChangeMovesAlongTheGroupsCurveAndEndsExactly)
{
    first->setGeometry(0, 0, 10, 10);
    moveInGroup(*first, QRect(100, 0, 10, 10), 1.0, [&] { events.push_back("done"); });
    EXPECT_EQ(first->geometry(), QRect(0, 0, 10, 10)) << "nothing moves before a frame";

    // The clock stands at 0.5 of 1 s, so x is 50 of 100; a further 0.25 brings it to 75.
    timebase.advance(0.5);
    EXPECT_EQ(first->geometry(), QRect(50, 0, 10, 10));
    timebase.advance(0.25);
    EXPECT_EQ(first->geometry(), QRect(75, 0, 10, 10));
    EXPECT_TRUE(events.empty());

    // This frame comes at 1.05 s, past the end. Progress is clamped to 1, so the widget stops at
    // exactly 100.
    timebase.advance(0.3);
    EXPECT_EQ(first->geometry(), QRect(100, 0, 10, 10));
    EXPECT_EQ(events, std::vector<std::string>({ "done" }));
    EXPECT_EQ(timebase.runningLinkCount(), 0) << "the display link stops once nothing animates";
    // The link is stopped, so these frames reach no handler and the completion cannot run a second
    // time.
    timebase.runFrames(3);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(AnimationContextTest, ChangesAnimateOnlyWithImplicitAnimationAllowed)
{
    first->setGeometry(0, 0, 10, 10);
    bool done = false;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setDuration(1.0);
            EXPECT_FALSE(context.allowsImplicitAnimation()) << "off until the group says so";
            setFrame(*first, QRect(40, 0, 10, 10));
        },
        [&] { done = true; });
    EXPECT_EQ(first->geometry(), QRect(40, 0, 10, 10));
    EXPECT_FALSE(done) << "a group completes on a frame, never inside the call";
    // The group animates nothing, yet its completion needs a frame; how far the clock moves does
    // not matter.
    timebase.advance(0.01);
    EXPECT_TRUE(done);
}

TEST_F(AnimationContextTest, OutsideAGroupOrWithoutAnimationChangesApplyAtOnce)
{
    setFrame(*first, QRect(5, 5, 20, 20));
    EXPECT_EQ(first->geometry(), QRect(5, 5, 20, 20));
    EXPECT_EQ(AnimationContext::current(), nullptr);

    // This animation stays unfinished through the test, to show that switching animation off for
    // the first widget leaves the second one alone.
    moveInGroup(*second, QRect(100, 0, 10, 10), 1.0, {});
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setAllowsImplicitAnimation(true);
        // The group allows implicit animation, but the inner call overrides that for the changes
        // made in it, so the frame applies at once.
        AnimationContext::runWithoutAnimation([&] { setFrame(*first, QRect(7, 7, 20, 20)); });
    });
    EXPECT_EQ(first->geometry(), QRect(7, 7, 20, 20));
    EXPECT_FALSE(isAnimating(*first, kFrameKey));
    EXPECT_TRUE(isAnimating(*second, kFrameKey));
}

TEST_F(AnimationContextTest, NestedGroupsKeepTheirOwnDurationsAndTheOuterCompletesLast)
{
    first->setGeometry(0, 0, 10, 10);
    second->setGeometry(0, 0, 10, 10);
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& outer) {
            outer.setDuration(1.0);
            outer.setTimingFunction(TimingFunction::linear());
            outer.setAllowsImplicitAnimation(true);
            setFrame(*first, QRect(100, 0, 10, 10));
            AnimationContext::runAnimationGroup(
                [&](AnimationContext& inner) {
                    // The current context follows the nesting; the check after the inner call
                    // shows that the outer one is restored.
                    EXPECT_EQ(AnimationContext::current(), &inner);
                    EXPECT_DOUBLE_EQ(inner.duration(), AnimationContext::kDefaultDuration)
                        << "a nested group starts from the defaults";
                    inner.setTimingFunction(TimingFunction::linear());
                    inner.setAllowsImplicitAnimation(true);
                    setFrame(*second, QRect(0, 100, 10, 10));
                },
                [&] { events.push_back("inner"); });
            EXPECT_EQ(AnimationContext::current(), &outer);
        },
        [&] { events.push_back("outer"); });

    // The default duration is 0.25 s, so the inner animation is halfway at 50. The outer one is at
    // 12.5 of 100, which qRound takes to 13.
    timebase.advance(0.125);
    EXPECT_EQ(second->geometry(), QRect(0, 50, 10, 10));
    EXPECT_EQ(first->geometry(), QRect(13, 0, 10, 10));
    timebase.advance(0.125);
    EXPECT_EQ(events, std::vector<std::string>({ "inner" }));
    // The steps add up to 1 s, the outer duration.
    timebase.advance(0.75);
    EXPECT_EQ(events, std::vector<std::string>({ "inner", "outer" }));
}

TEST_F(AnimationContextTest, OuterGroupWaitsForALongerNestedGroup)
{
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& outer) {
            // The outer animation is over after 0.1 s, but the nested group runs for 2 s and holds
            // the outer one open.
            outer.setDuration(0.1);
            outer.setAllowsImplicitAnimation(true);
            setFrame(*first, QRect(10, 0, 10, 10));
            moveInGroup(*second, QRect(0, 10, 10, 10), 2.0, [&] { events.push_back("inner"); });
        },
        [&] { events.push_back("outer"); });
    // Sixty frames make one second: past the outer animation's end, halfway through the inner one.
    timebase.runFrames(60);
    EXPECT_TRUE(events.empty());
    // The default limit of 10 s is well beyond the second that remains.
    timebase.runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>({ "inner", "outer" }));
}

TEST_F(AnimationContextTest, ZeroDurationAppliesAtOnceAndStillCompletesOnTheNextFrame)
{
    int completions = 0;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setDuration(0);
            context.setAllowsImplicitAnimation(true);
            setFrame(*first, QRect(30, 30, 10, 10));
        },
        [&] { ++completions; });
    EXPECT_EQ(first->geometry(), QRect(30, 30, 10, 10));
    EXPECT_EQ(completions, 0);
    // A frame without any movement of the clock is enough, since completion depends on a frame
    // arriving and not on time passing.
    timebase.advance(0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(timebase.runningLinkCount(), 0);
}

// Every way an animation can end releases its group exactly once.
TEST_F(AnimationContextTest, ReplacedAnimationCompletesItsGroupOnceAndTheNewOneRunsOn)
{
    first->setGeometry(0, 0, 10, 10);
    moveInGroup(*first, QRect(100, 0, 10, 10), 1.0, [&] { events.push_back("first"); });
    timebase.advance(0.5);
    // The first animation stood at (50, 0), so the new one runs from there to (50, 50). The old
    // group's hold is put off to the next frame, which is why the list is still empty after this
    // call.
    moveInGroup(*first, QRect(50, 50, 10, 10), 1.0, [&] { events.push_back("second"); });
    EXPECT_TRUE(events.empty()) << "no completion runs inside the setter that replaced it";

    // The frame releases the first group and takes the second animation halfway, to y 25.
    timebase.advance(0.5);
    EXPECT_EQ(events, std::vector<std::string>({ "first" }));
    EXPECT_EQ(first->geometry(), QRect(50, 25, 10, 10)) << "the new animation starts where the old one stood";
    timebase.runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>({ "first", "second" }));
    EXPECT_EQ(first->geometry(), QRect(50, 50, 10, 10));
}

TEST_F(AnimationContextTest, DestroyedWidgetEndsItsAnimationAndTheGroupCompletes)
{
    moveInGroup(*second, QRect(100, 0, 10, 10), 1.0, [&] { events.push_back("done"); });
    timebase.advance(0.2);
    // Deleting the widget clears the animator's QPointer to it. The next frame cuts the animation
    // short and releases the group, long before its 1 s is over.
    delete second;
    // Cleared so that the fixture does not keep a dangling pointer.
    second = nullptr;
    timebase.advance(0.01);
    EXPECT_EQ(events, std::vector<std::string>({ "done" }));
    EXPECT_EQ(timebase.runningLinkCount(), 0);
}

TEST_F(AnimationContextTest, CompletionMayStartTheNextGroup)
{
    moveInGroup(*first, QRect(10, 0, 10, 10), 0.1, [&] {
        events.push_back("first");
        // This runs inside a frame, while the first group is being released. The link is stopped
        // only if nothing remains after that, so it goes on running for the second group.
        moveInGroup(*first, QRect(20, 0, 10, 10), 0.1, [&] { events.push_back("second"); });
    });
    timebase.runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>({ "first", "second" }));
    EXPECT_EQ(first->geometry(), QRect(20, 0, 10, 10));
    EXPECT_EQ(timebase.madeLinkCount(), 1) << "one display link serves every group";
}

TEST_F(AnimationContextTest, WithoutAFrameClockEverythingEndsAtOnce)
{
    // Set before the first animation, because the animator makes its link on first use and then
    // keeps it.
    timebase.setLinksFail(true);
    moveInGroup(*first, QRect(60, 0, 10, 10), 1.0, [&] { events.push_back("done"); });
    EXPECT_EQ(first->geometry(), QRect(60, 0, 10, 10));
    // No frame would ever come, so here the completion has run by the time the call returns.
    EXPECT_EQ(events, std::vector<std::string>({ "done" }));
}

TEST_F(AnimationContextTest, NegativeDurationMeansNoAnimation)
{
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        // The duration is raised to 0, and a zero duration counts as not animating even with
        // implicit animation allowed.
        context.setDuration(-1);
        EXPECT_EQ(context.duration(), 0.0);
        context.setAllowsImplicitAnimation(true);
        EXPECT_FALSE(context.animatesChanges());
    });
}

TEST(AnimationContextThreadTest, GroupsOffTheMainThreadStopTheProcess)
{
    // The thread is joined within the statement, so the child process of the death test waits for
    // the check to end it. The pattern leaves room for text between the function's name and the
    // message.
    EXPECT_DEATH(std::thread([] { AnimationContext::runAnimationGroup([](AnimationContext&) {}); }).join(),
        "runAnimationGroup.* must be called on the main thread");
}

} // namespace
