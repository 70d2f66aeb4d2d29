#include "DisplayLinkImpl.h"

#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>
#include <Platform/MediaTime.h>

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Platform;

namespace {

struct IntervalCase {
    const char* name;
    double refreshRate;
    int milliseconds;
};

const IntervalCase kIntervalCases[] = {
    { "sixty_hertz_rounds_down", 60.0, 16 },
    { "one_forty_four_hertz", 144.0, 6 },
    { "fifty_hertz", 50.0, 20 },
    { "unknown_zero_is_sixty", 0.0, 16 },
    { "negative_is_sixty", -30.0, 16 },
    { "not_a_number_is_sixty", std::numeric_limits<double>::quiet_NaN(), 16 },
    { "very_fast_is_one_millisecond", 2000.0, 1 },
};

class DisplayLinkIntervalTest : public testing::TestWithParam<IntervalCase> {};

TEST_P(DisplayLinkIntervalTest, FollowsTheRefreshRate)
{
    EXPECT_EQ(DisplayLinkImpl::frameInterval(GetParam().refreshRate).count(), GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(Rates, DisplayLinkIntervalTest, testing::ValuesIn(kIntervalCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MediaTimeTest, SystemMediaTimeNeverGoesBack)
{
    double previous = currentMediaTime();
    for (int reading = 0; reading < 1000; ++reading) {
        const double now = currentMediaTime();
        EXPECT_GE(now, previous);
        previous = now;
    }
}

// The real frame clock on the real event loop: a short group runs to its end
// and its link stops. The wait is a safety limit, not a measurement.
TEST(SystemDisplayLinkTest, DrivesAGroupToItsEndOnTheEventLoop)
{
    QWidget view;
    view.setGeometry(0, 0, 10, 10);
    QEventLoop loop;
    bool done = false;
    const double started = currentMediaTime();
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setDuration(0.1);
            context.setAllowsImplicitAnimation(true);
            setFrame(view, QRect(100, 0, 10, 10));
        },
        [&] {
            done = true;
            loop.quit();
        });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(done);
    EXPECT_GE(currentMediaTime() - started, 0.1);
    EXPECT_EQ(view.geometry(), QRect(100, 0, 10, 10));
    EXPECT_FALSE(isAnimating(view, kFrameKey));
}

TEST(SystemDisplayLinkTest, StartsStopsAndCallsItsHandlerWithMediaTime)
{
    DisplayLinkImpl link;
    EXPECT_FALSE(link.isRunning());
    QEventLoop loop;
    double frameTime = 0;
    link.setFrameHandler([&](double time) {
        frameTime = time;
        link.stop();
        loop.quit();
    });
    link.start();
    EXPECT_TRUE(link.isRunning());
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GT(frameTime, 0.0);
    EXPECT_FALSE(link.isRunning());
}

} // namespace
