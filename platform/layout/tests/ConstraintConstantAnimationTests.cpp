/*
 * Checks how a change to a constraint's constant is animated, using a clock the tests advance by
 * hand. Each test changes a constant, usually inside an animation group, steps the clock and
 * compares the box's frame, the constant as set, the constant as presented and the number of group
 * completions.
 */
#include <Platform/AnchorLayout.h>
#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>
#include <Platform/LayoutConstraint.h>
#include <Platform/LayoutEngine.h>
#include <Platform/WidgetLayoutOptions.h>

#include <ManualAnimationTimebase.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace Platform;

namespace {

// A box held 50 × 20 at the top of a 300 × 200 window, its leading edge
// `offset` points in; the frame clock is the test's.
class ConstraintConstantAnimationTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        // Must come before the cast of window.layout() below, which relies on the window's layout
        // being an AnchorLayout.
        AnchorLayout::ensure(window);
        setFrameTranslation(*box, FrameTranslation::Off);
        LayoutItem item(box);
        LayoutItem root(&window);
        offset = item.leadingAnchor().equalTo(root.leadingAnchor());
        LayoutConstraint::activate({ offset, item.topAnchor().equalTo(root.topAnchor()), item.widthAnchor().equalToConstant(50),
            item.heightAnchor().equalToConstant(20) });
        // Solves and places once, so every test starts with the box at x = 0 without showing the
        // window.
        static_cast<AnchorLayout*>(window.layout())->layoutNow();
    }

    // Sets the offset inside a linear group of `seconds`; `completions`
    // counts the group's completion.
    void animateOffset(double to, double seconds, int& completions)
    {
        AnimationContext::runAnimationGroup(
            [&](AnimationContext& context) {
                context.setDuration(seconds);
                // Linear timing keeps the expected positions proportional: 0.1 s of a 1 s run from
                // 0 to 100 is x = 10.
                context.setTimingFunction(TimingFunction::linear());
                context.setAllowsImplicitAnimation(true);
                offset->setConstant(to);
            },
            [&completions] { ++completions; });
    }

    // Declared before the window, so it is built first and destroyed last, after the widgets.
    ManualAnimationTimebase timebase;
    QWidget window;
    // Owned by the window through Qt parenting, so the fixture doesn't delete it.
    QWidget* box = new QWidget(&window);
    LayoutConstraintRef offset;
};

TEST_F(ConstraintConstantAnimationTest, FrameMovesThroughIntermediateValuesAndEndsExactlyAtTheTarget)
{
    int completions = 0;
    animateOffset(100, 1.0, completions);
    EXPECT_EQ(offset->constant(), 100) << "the end value reads at once";
    EXPECT_EQ(box->x(), 0) << "nothing moves before the first frame";

    std::vector<int> xs;
    for (int frame = 0; frame < 5; ++frame) {
        timebase.advance(0.1);
        // No layoutNow() here: advancing the clock alone has to move the box.
        xs.push_back(box->x());
    }
    EXPECT_EQ(xs, (std::vector<int> { 10, 20, 30, 40, 50 })) << "each frame is solved and placed, without a Qt layout pass";
    EXPECT_EQ(box->width(), 50);
    EXPECT_EQ(completions, 0);

    timebase.runUntilIdle();
    EXPECT_EQ(box->geometry(), QRect(100, 0, 50, 20));
    // The presented constant follows the animation while constant() gives the target, and the two
    // meet at the end.
    EXPECT_EQ(offset->presentedConstant(), 100);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(timebase.runningLinkCount(), 0);
}

TEST_F(ConstraintConstantAnimationTest, ASecondChangeMidFlightReplacesTheFirstAndEachGroupCompletesOnce)
{
    int firstCompletions = 0;
    int secondCompletions = 0;
    animateOffset(100, 1.0, firstCompletions);
    timebase.advance(0.5);
    ASSERT_EQ(box->x(), 50);

    animateOffset(0, 1.0, secondCompletions);
    timebase.advance(0.25);
    // A quarter of the way from 50 to 0 is 50 - 0.25 · 50 = 37.5. The tolerance is needed because
    // x() is a whole number.
    EXPECT_NEAR(box->x(), 37.5, 1.0) << "the second animation starts where the first one was, not at either end";
    timebase.runUntilIdle();
    EXPECT_EQ(box->x(), 0);
    EXPECT_EQ(offset->constant(), 0);
    EXPECT_EQ(firstCompletions, 1) << "the replaced animation counts as ended for its group";
    EXPECT_EQ(secondCompletions, 1);
}

TEST_F(ConstraintConstantAnimationTest, ASetOutsideAGroupTakesEffectAtOnceAndStopsTheRunningAnimation)
{
    int completions = 0;
    animateOffset(100, 1.0, completions);
    timebase.advance(0.3);
    ASSERT_EQ(box->x(), 30);

    // Outside a group the presented constant jumps to 70 at once; the box is checked after an
    // explicit layout.
    offset->setConstant(70);
    EXPECT_EQ(offset->presentedConstant(), 70);
    static_cast<AnchorLayout*>(window.layout())->layoutNow();
    EXPECT_EQ(box->x(), 70);
    timebase.runUntilIdle();
    EXPECT_EQ(box->x(), 70) << "no later frame of the replaced animation moves the box";
    // Cutting the animation short still completes its group, and running the clock on doesn't
    // complete it again.
    EXPECT_EQ(completions, 1);
}

TEST_F(ConstraintConstantAnimationTest, AnInactiveConstraintTakesItsConstantAtOnceEvenInAGroup)
{
    // Never activated, so its widths of 10 and 80 don't conflict with the active width of 50.
    LayoutConstraintRef spare = LayoutItem(box).widthAnchor().equalToConstant(10);
    int completions = 0;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setAllowsImplicitAnimation(true);
            spare->setConstant(80);
        },
        [&completions] { ++completions; });
    EXPECT_EQ(spare->presentedConstant(), 80);
    timebase.runUntilIdle();
    // The group completes even though its one change had nothing to animate.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(box->width(), 50);
}

} // namespace
