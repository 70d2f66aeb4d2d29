/*
 * Checks the helpers that animate a widget's alpha, window opacity, frame and arbitrary keyed
 * values. Each test sets a value, often inside a linear group, moves the manual clock by a known
 * amount and compares the result with the straight-line value at that moment. The alpha tests also
 * cover who owns the graphics effect on the widget and when it is taken off. The last tests cover
 * values of separate objects, an owner that goes away and the life of the display link.
 */
#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>

#include <CapturingLogSink.h>
#include <ManualAnimationTimebase.h>

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Platform;

namespace {

class AnimatedPropertiesTest : public testing::Test {
protected:
    // Runs `changes` in a linear, implicitly animating group of `seconds`.
    static void animateLinearly(double seconds, const std::function<void()>& changes)
    {
        // A linear curve makes the expected values simple arithmetic: half the time gives half the
        // way. Implicit animation has to be switched on, or the changes would apply at once.
        AnimationContext::runAnimationGroup([&](AnimationContext& context) {
            context.setDuration(seconds);
            context.setTimingFunction(TimingFunction::linear());
            context.setAllowsImplicitAnimation(true);
            changes();
        });
    }

    // Declared first, so it is in place before the widgets exist and is removed after they are
    // gone.
    ManualAnimationTimebase timebase;
    QWidget window;
    QWidget* view = new QWidget(&window);
};

TEST_F(AnimatedPropertiesTest, AlphaLivesInOneOpacityEffectRemovedBackAtOne)
{
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(alpha(*view), 1.0);

    // Outside a group this applies at once, so the effect can be looked up without a frame.
    setAlpha(*view, 0.4);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(alpha(*view), 0.4);

    animateLinearly(1.0, [&] { setAlpha(*view, 0.0); });
    // Halfway from 0.4 to 0.0 is 0.2.
    timebase.advance(0.5);
    EXPECT_DOUBLE_EQ(alpha(*view), 0.2);
    EXPECT_EQ(view->graphicsEffect(), effect) << "one effect per widget, reused";

    // The new animation replaces the unfinished one and starts from the alpha reached, 0.2, so
    // halfway to 1.0 is 0.6.
    animateLinearly(1.0, [&] { setAlpha(*view, 1.0); });
    timebase.advance(0.5);
    EXPECT_DOUBLE_EQ(alpha(*view), 0.6);
    timebase.advance(0.5);
    EXPECT_EQ(view->graphicsEffect(), nullptr) << "opaque again: painted directly";
    EXPECT_DOUBLE_EQ(alpha(*view), 1.0);
}

// What a widget at an alpha actually paints: a red child over a white window.
TEST_F(AnimatedPropertiesTest, AlphaShowsInTheWidgetsDrawing)
{
    // Both widgets must fill their own background, or there would be no known colours to blend.
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    window.setGeometry(0, 0, 40, 40);
    view->setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    view->setPalette(red);
    view->setGeometry(10, 10, 20, 20);

    setAlpha(*view, 0.5);
    // The point (20, 20) lies inside the child, which covers 10 to 29 both ways. Half red over
    // white keeps red at 255 and brings green and blue to about 127.5; the tolerance of 2 allows
    // for rounding.
    QColor drawn = window.grab().toImage().pixelColor(20, 20);
    EXPECT_EQ(drawn.red(), 255);
    EXPECT_NEAR(drawn.green(), 128, 2);
    EXPECT_NEAR(drawn.blue(), 128, 2);

    setAlpha(*view, 1.0);
    drawn = window.grab().toImage().pixelColor(20, 20);
    EXPECT_EQ(drawn, QColor(Qt::red));
}

TEST_F(AnimatedPropertiesTest, AlphaAtOneOutsideAGroupRemovesTheEffectAtOnce)
{
    setAlpha(*view, 0.0);
    ASSERT_NE(view->graphicsEffect(), nullptr);
    setAlpha(*view, 1.0);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    setAlpha(*view, 7.0);
    EXPECT_EQ(view->graphicsEffect(), nullptr) << "clamped to 1";
}

TEST_F(AnimatedPropertiesTest, AnEffectOfAnotherKindIsKeptAndTheAttemptLogged)
{
    // The sink is in place before the change that should be logged.
    CapturingLogSink log;
    auto* blur = new QGraphicsBlurEffect(view);
    view->setGraphicsEffect(blur);
    setAlpha(*view, 0.5);
    EXPECT_EQ(view->graphicsEffect(), blur);
    // The foreign effect has no opacity to read, so the alpha reports as fully opaque.
    EXPECT_DOUBLE_EQ(alpha(*view), 1.0);
    EXPECT_TRUE(log.contains("A widget with a graphics effect of another kind cannot change its alpha"));
}

TEST_F(AnimatedPropertiesTest, AnOpacityEffectSetByOthersIsUsedButNotRemoved)
{
    auto* theirs = new QGraphicsOpacityEffect(view);
    theirs->setOpacity(0.3);
    view->setGraphicsEffect(theirs);
    EXPECT_DOUBLE_EQ(alpha(*view), 0.3);
    // An effect that setAlpha made itself would go away at 1; this one stays and only takes the
    // value.
    setAlpha(*view, 1.0);
    EXPECT_EQ(view->graphicsEffect(), theirs);
    EXPECT_DOUBLE_EQ(theirs->opacity(), 1.0);
}

TEST_F(AnimatedPropertiesTest, WindowOpacityAnimates)
{
    window.setWindowOpacity(1.0);
    animateLinearly(1.0, [&] { setWindowOpacity(window, 0.0); });
    timebase.advance(0.5);
    // The tolerance is one step of 1/255, for an opacity kept in eight bits. The end value 0 is
    // compared without that allowance.
    EXPECT_NEAR(window.windowOpacity(), 0.5, 1.0 / 255);
    timebase.advance(0.5);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 0.0);
}

TEST_F(AnimatedPropertiesTest, KeyedValuesAnimateThroughTheirSetterAndEndExactly)
{
    std::vector<QColor> colours;
    std::vector<double> constants;
    // Two keys on one object run side by side; neither replaces the other.
    animateLinearly(1.0, [&] {
        setAnimatedValue<QColor>(*view, "backgroundColor", QColor(0, 0, 0), QColor(200, 100, 0),
            [&](const QColor& colour) { colours.push_back(colour); });
        setAnimatedValue<double>(*view, "constant", 0.1, 0.7, [&](const double& value) { constants.push_back(value); });
    });
    EXPECT_TRUE(isAnimating(*view, "backgroundColor"));
    timebase.advance(0.5);
    ASSERT_EQ(colours.size(), 1u);
    // Half of (200, 100, 0), starting from black.
    EXPECT_EQ(colours.back(), QColor(100, 50, 0));
    timebase.advance(0.5);
    EXPECT_EQ(colours.back(), QColor(200, 100, 0));
    // Compared exactly: 0.1 plus the difference to 0.7 could miss the end value by a rounding
    // error, so the last step has to deliver the end value itself.
    EXPECT_EQ(constants.back(), 0.7);
    EXPECT_FALSE(isAnimating(*view, "backgroundColor"));
}

TEST_F(AnimatedPropertiesTest, KeysAreKeptApartPerObject)
{
    QWidget other;
    std::vector<double> mine;
    std::vector<double> theirs;
    // The key is the same for both objects, so a lookup by key alone would let the second call
    // cancel the first.
    animateLinearly(1.0, [&] {
        setAnimatedValue<double>(*view, "constant", 0, 10, [&](const double& value) { mine.push_back(value); });
        setAnimatedValue<double>(other, "constant", 0, 20, [&](const double& value) { theirs.push_back(value); });
    });
    timebase.runUntilIdle();
    EXPECT_EQ(mine.back(), 10);
    EXPECT_EQ(theirs.back(), 20);
}

TEST_F(AnimatedPropertiesTest, ASetterStopsWithItsOwner)
{
    auto owner = std::make_unique<QObject>();
    int applied = 0;
    animateLinearly(1.0, [&] {
        setAnimatedValue<double>(*owner, "constant", 0, 1, [&](const double&) { ++applied; });
    });
    // One frame makes one call; setting up the animation made none.
    timebase.advance(0.1);
    EXPECT_EQ(applied, 1);
    // The animator watches the owner through a QPointer. On the next frame it finds it null and
    // drops the animation without calling the setter.
    owner.reset();
    timebase.runUntilIdle();
    EXPECT_EQ(applied, 1);
}

TEST_F(AnimatedPropertiesTest, TheDisplayLinkRunsOnlyWhileSomethingAnimates)
{
    EXPECT_EQ(timebase.madeLinkCount(), 0) << "no link before the first animation";
    animateLinearly(0.2, [&] { setFrame(*view, QRect(10, 10, 10, 10)); });
    EXPECT_EQ(timebase.runningLinkCount(), 1);
    timebase.runUntilIdle();
    EXPECT_EQ(timebase.runningLinkCount(), 0);
    // The link made for the first animation was stopped but kept, so this starts it again and the
    // count of made links stays at 1.
    animateLinearly(0.2, [&] { setFrame(*view, QRect(0, 0, 10, 10)); });
    EXPECT_EQ(timebase.runningLinkCount(), 1);
    EXPECT_EQ(timebase.madeLinkCount(), 1);
}

} // namespace
