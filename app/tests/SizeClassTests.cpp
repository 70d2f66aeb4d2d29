/*
 * Covers the step from a height to a size class, the animation between two classes, and the timer
 * that is cancelled with its owner. The transition manager asks for the visible cards at each
 * frame and gives them the two classes and the eased progress; recording cards keep what they
 * receive. Time moves only when a test advances the manual frame clock or scheduler, so the
 * expected values can be worked out exactly.
 */
#include <TolvanApp/SelfInvalidatingTimer.h>
#include <TolvanApp/SizeClass.h>
#include <TolvanApp/SizeClassTransitionManager.h>

#include <TolvanUI/Animator.h>
#include <TolvanUI/Easing.h>

#include <FakeClock.h>
#include <ManualAnimationTimebase.h>
#include <ManualScheduler.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

struct HeightCase {
    const char* name;
    double height;
    SizeClass expected;
    const char* description;
};

// A class begins at its threshold: 280 is already Large, while 279.5 is still Regular, so heights
// are not rounded first. Likewise 200 is Small and 199 Compact.
const HeightCase kHeightCases[] = {
    { "exactly_280_is_large", 280, SizeClass::Large, "large" },
    { "just_below_280_is_regular", 279.5, SizeClass::Regular, "regular" },
    { "exactly_240_is_regular", 240, SizeClass::Regular, "regular" },
    { "exactly_200_is_small", 200, SizeClass::Small, "small" },
    { "199_is_compact", 199, SizeClass::Compact, "compact" },
    { "nothing_is_compact", 0, SizeClass::Compact, "compact" },
};

class SizeClassHeightTest : public testing::TestWithParam<HeightCase> {};

TEST_P(SizeClassHeightTest, FollowsTheThresholds)
{
    EXPECT_EQ(sizeClass(GetParam().height), GetParam().expected);
    EXPECT_EQ(description(sizeClass(GetParam().height)).toStdString(), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeClassHeightTest, testing::ValuesIn(kHeightCases),
    [](const auto& row) { return std::string(row.param.name); });

struct Step {
    SizeClass from;
    SizeClass to;
    double progress;
};

class RecordingCard final : public SizeClassTransitionable {
public:
    void transition(SizeClass from, SizeClass to, double progress) override { steps.push_back({ from, to, progress }); }
    std::vector<Step> steps;
};

// The manager on the manual frame clock, with two cards of which the test
// says which are visible.
class SizeClassTransitionManagerTest : public testing::Test {
protected:
    // Declared before the manager, so the frame clock is there when the manager is built and is
    // still there when it is destroyed.
    Platform::ManualAnimationTimebase m_timebase;
    RecordingCard m_first;
    RecordingCard m_second;
    std::vector<SizeClassTransitionable*> m_visible { &m_first, &m_second };
    // An optional, so that a test can destroy the manager in the middle of an animation. Its
    // lambda reads m_visible at each call, which lets a test change the visible cards on the way.
    std::optional<SizeClassTransitionManager> m_manager { std::in_place, [this] { return m_visible; } };
};

TEST_F(SizeClassTransitionManagerTest, AnimatesTheVisibleCardsOverTwoTenthsWithTheDefaultEasing)
{
    EXPECT_EQ(m_manager->currentSizeClass, SizeClass::Regular);
    m_manager->transition(SizeClass::Regular, SizeClass::Small);
    EXPECT_NE(m_manager->animator().animation("sizeAnimation"), nullptr);

    m_timebase.advance(0.05);
    ASSERT_EQ(m_first.steps.size(), 1U);
    // 0.05 of 0.2 seconds is a quarter of the way, so the card gets the eased value of 0.25 and
    // not 0.25 itself.
    EXPECT_NEAR(m_first.steps[0].progress, TolvanUI::cubicEaseInOut(0.25), 1e-9);
    EXPECT_EQ(m_first.steps[0].from, SizeClass::Regular);
    EXPECT_EQ(m_first.steps[0].to, SizeClass::Small);

    // Cards are asked for at every frame: one scrolled out is left alone.
    m_visible = { &m_second };
    // This brings the time to 0.21 seconds, past the end, and the progress stops at exactly 1.0.
    // The second card has two steps because it was visible at the first frame too.
    m_timebase.advance(0.16);
    EXPECT_EQ(m_first.steps.size(), 1U);
    ASSERT_EQ(m_second.steps.size(), 2U);
    EXPECT_EQ(m_second.steps.back().progress, 1.0);
    EXPECT_EQ(m_manager->animator().animation("sizeAnimation"), nullptr);
}

TEST_F(SizeClassTransitionManagerTest, SecondTransitionReplacesTheFirst)
{
    m_manager->transition(SizeClass::Regular, SizeClass::Small);
    m_timebase.advance(0.1);
    // Starts halfway through the first animation and takes its place, which is why a single
    // animation is counted.
    m_manager->transition(SizeClass::Small, SizeClass::Compact);
    EXPECT_EQ(m_manager->animator().animationCount(), 1U);
    // Drops the steps of the first transition, so those left to check can only come after the
    // replacement.
    m_first.steps.clear();
    m_timebase.runUntilIdle();
    ASSERT_FALSE(m_first.steps.empty());
    for (const Step& step : m_first.steps) {
        EXPECT_EQ(step.from, SizeClass::Small);
        EXPECT_EQ(step.to, SizeClass::Compact);
    }
    EXPECT_EQ(m_first.steps.back().progress, 1.0);
}

TEST_F(SizeClassTransitionManagerTest, GoneManagerTouchesNoCard)
{
    m_manager->transition(SizeClass::Large, SizeClass::Regular);
    m_manager.reset();
    // Runs the clock on after the manager has gone: an animation left behind would still call the
    // cards.
    m_timebase.runUntilIdle();
    EXPECT_TRUE(m_first.steps.empty());
}

TEST(SelfInvalidatingTimerTest, ReleasedTimerNeverFires)
{
    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler { clock };
    int fired = 0;
    std::optional<SelfInvalidatingTimer> timer;
    timer.emplace(scheduler.scheduleOnce(Platform::Duration(10), [&fired] { ++fired; }));
    scheduler.advance(Platform::Duration(5));
    // Released at 5 seconds, halfway to its due time; the next advance reaches 15 and passes the
    // 10 at which it would have fired.
    timer.reset();
    scheduler.advance(Platform::Duration(10));
    EXPECT_EQ(fired, 0);

    // Kept, it fires as scheduled.
    timer.emplace(scheduler.scheduleOnce(Platform::Duration(10), [&fired] { ++fired; }));
    // The new timer was scheduled at 15 seconds, so this advance lands exactly on its due time of
    // 25, which is enough to fire it.
    scheduler.advance(Platform::Duration(10));
    EXPECT_EQ(fired, 1);
}

TEST(SelfInvalidatingTimerTest, ReplacedTimerNeverFires)
{
    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler { clock };
    std::vector<int> fired;
    std::optional<SelfInvalidatingTimer> timer;
    timer.emplace(scheduler.scheduleOnce(Platform::Duration(10), [&fired] { fired.push_back(1); }));
    // The argument is evaluated first, so for a moment both calls are scheduled; emplace() then
    // destroys the old timer, which cancels the first. Both were due at 10, and the advance to 20
    // would have shown either.
    timer.emplace(scheduler.scheduleOnce(Platform::Duration(10), [&fired] { fired.push_back(2); }));
    scheduler.advance(Platform::Duration(20));
    EXPECT_EQ(fired, std::vector<int>({ 2 }));
}

} // namespace
} // namespace Tolvan
