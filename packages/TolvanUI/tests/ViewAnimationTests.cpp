/*
 * Checks when animate applies its changes and when it calls the completion, with and without
 * animation. The fixture replaces the clock with a manual timebase, so time moves only when a test
 * advances it and positions halfway through can be compared exactly. Animated calls are observed
 * through the current AnimationContext, the view's geometry and the recorded events. The last test
 * covers the shared timing curves.
 */
#include <TolvanUI/MediaTimingFunction.h>
#include <TolvanUI/ViewAnimation.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>

#include <ManualAnimationTimebase.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace TolvanUI;

namespace {

class ViewAnimationTest : public testing::Test {
protected:
    // Starting at the origin makes the view's x equal to the distance it has moved.
    void SetUp() override { view->setGeometry(0, 0, 10, 10); }

    // Declared before the widgets, so it is in place when they are made and is destroyed after
    // them.
    Platform::ManualAnimationTimebase timebase;
    QWidget window;
    QWidget* view = new QWidget(&window);
    std::vector<std::string> events;
};

TEST_F(ViewAnimationTest, NotAnimatedRunsChangesThenCompletionBeforeReturningWithoutAGroup)
{
    animate(
        0.5, MediaTimingFunction::easeOut(), Animated::no,
        [&] {
            const auto* context = Platform::AnimationContext::current();
            // The text differs if a group was opened, so the comparison below fails with a
            // readable reason.
            events.push_back(context && context->group() ? "changes in a group" : "changes");
            Platform::setFrame(*view, QRect(40, 0, 10, 10));
        },
        [&] { events.push_back("completion"); });
    EXPECT_EQ(events, std::vector<std::string>({ "changes", "completion" }));
    EXPECT_EQ(view->geometry(), QRect(40, 0, 10, 10));
    // Nothing was scheduled at all: the change and the completion both happened inside the call.
    EXPECT_EQ(timebase.madeLinkCount(), 0);
}

TEST_F(ViewAnimationTest, NotAnimatedInsideAnAnimatedCallStillAppliesAtOnce)
{
    animate(1.0, MediaTimingFunction::linear(), Animated::yes, [&] {
        // The inner call has to keep its change out of the outer implicit animation. No time is
        // advanced, so the view can only be at its target if the frame was set directly.
        animate(std::nullopt, MediaTimingFunction::linear(), Animated::no,
            [&] { Platform::setFrame(*view, QRect(40, 0, 10, 10)); });
    });
    EXPECT_EQ(view->geometry(), QRect(40, 0, 10, 10));
}

struct GroupCase {
    const char* name;
    std::optional<double> duration;
    double expectedDuration;
};

// A missing duration and a zero one are different: nullopt leaves the context's default in force,
// while 0.0 is passed on as given.
const GroupCase kGroupCases[] = {
    { "given_duration", 0.15, 0.15 },
    { "no_duration_keeps_the_default", std::nullopt, Platform::AnimationContext::kDefaultDuration },
    { "zero_duration", 0.0, 0.0 },
};

// Uses WithParamInterface because the fixture already derives from testing::Test, and
// TestWithParam would bring in a second copy of that base.
class AnimateGroupTest : public ViewAnimationTest, public testing::WithParamInterface<GroupCase> {};

TEST_P(AnimateGroupTest, OpensAGroupWithTheDurationCurveAndImplicitAnimation)
{
    const auto& row = GetParam();
    // No row expects -1, so the check below also fails if the changes are never run.
    double duration = -1;
    bool implicit = false;
    std::optional<Platform::TimingFunction> curve;
    animate(row.duration, MediaTimingFunction::easeIn(), Animated::yes, [&] {
        const auto* context = Platform::AnimationContext::current();
        // Leaves only the lambda, not the test. The values above then keep their defaults and the
        // checks after the call fail as well.
        ASSERT_NE(context, nullptr);
        duration = context->duration();
        implicit = context->allowsImplicitAnimation();
        curve = context->timingFunction();
    });
    EXPECT_DOUBLE_EQ(duration, row.expectedDuration);
    EXPECT_TRUE(implicit);
    EXPECT_EQ(curve, Platform::TimingFunction::easeIn());
}

INSTANTIATE_TEST_SUITE_P(Durations, AnimateGroupTest, testing::ValuesIn(kGroupCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ViewAnimationTest, AnimatedChangesFollowTheCurveAndCompleteAfterTheyEnd)
{
    animate(
        1.0, MediaTimingFunction::easeOut(), Animated::yes, [&] { Platform::setFrame(*view, QRect(100, 0, 10, 10)); },
        [&] { events.push_back("completion"); });
    EXPECT_TRUE(events.empty());
    timebase.advance(0.5);
    // Halfway in time is not halfway in distance: x is 100 times the curve's value at 0.5, rounded
    // to a whole pixel.
    EXPECT_EQ(view->x(), qRound(100 * Platform::TimingFunction::easeOut().valueAt(0.5)));
    timebase.advance(0.5);
    EXPECT_EQ(view->geometry(), QRect(100, 0, 10, 10));
    EXPECT_EQ(events, std::vector<std::string>({ "completion" }));
}

TEST_F(ViewAnimationTest, ZeroDurationShowsTheChangeAtOnceAndCompletesFromTheGroup)
{
    animate(
        0.0, MediaTimingFunction::easeOut(), Animated::yes, [&] { Platform::setFrame(*view, QRect(9, 9, 10, 10)); },
        [&] { events.push_back("completion"); });
    EXPECT_EQ(view->geometry(), QRect(9, 9, 10, 10));
    // Even a group without length ends through the timebase and not inside the call, so the
    // completion is still pending. Advancing by 0 is enough to deliver it.
    EXPECT_TRUE(events.empty());
    timebase.advance(0);
    EXPECT_EQ(events, std::vector<std::string>({ "completion" }));
}

TEST_F(ViewAnimationTest, WithoutACompletionTheGroupEndsQuietly)
{
    animate(0.2, MediaTimingFunction::easeOut(), Animated::yes, [&] { Platform::setAlpha(*view, 0.5); });
    timebase.runUntilIdle();
    EXPECT_DOUBLE_EQ(Platform::alpha(*view), 0.5);
    // The group has to stop its link even though no completion was given.
    EXPECT_EQ(timebase.runningLinkCount(), 0);
}

TEST_F(ViewAnimationTest, SharedCurvesAreVariablesForLaterUsers)
{
    EXPECT_EQ(MediaTimingFunction::easeOut(), Platform::TimingFunction(0, 0, 0.58, 1));
    EXPECT_EQ(MediaTimingFunction::linear(), Platform::TimingFunction::linear());
    EXPECT_EQ(MediaTimingFunction::easeInEaseOut(), Platform::TimingFunction::easeInEaseOut());
    const auto original = MediaTimingFunction::easeIn();
    // easeIn returns a reference to the shared curve, so this changes it for everyone who asks
    // later. It has to be put back below, because another test compares against the real ease-in
    // curve. The check between uses EXPECT, which lets the test reach that line even when it
    // fails.
    MediaTimingFunction::easeIn() = Platform::TimingFunction::linear();
    EXPECT_EQ(MediaTimingFunction::easeIn(), Platform::TimingFunction::linear());
    MediaTimingFunction::easeIn() = original;
}

} // namespace
