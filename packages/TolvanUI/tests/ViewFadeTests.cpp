/*
 * Checks how setHidden and setVisible fade a view and when they change its real hidden state. A
 * call compares the request with the view's present state, and where the two differ it moves the
 * alpha and the hidden flag together, over time or at once. The fixture's manual clock stands
 * still between calls, so a test starts a fade, advances the clock and reads alpha, visibility and
 * the opacity effect at a chosen moment.
 */
#include <TolvanUI/ViewFade.h>

#include <Platform/AnimatedProperties.h>

#include <ManualAnimationTimebase.h>

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

// A shown window with one child view; the fades run on the manual clock.
class ViewFadeTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(100, 100);
        window.show();
    }

    // Declared before the window, so it is destroyed after the window and its child view.
    Platform::ManualAnimationTimebase timebase;
    QWidget window;
    QWidget* view = new QWidget(&window);
};

TEST_F(ViewFadeTest, FadeOutHidesOnlyAtAlphaZero)
{
    setHidden(*view, true, Animated::yes);
    EXPECT_TRUE(view->isVisible());
    // Two steps of 0.125 make exactly 0.25, with no rounding in binary; the first must land inside
    // the fade and the second at its end.
    timebase.advance(0.125);
    EXPECT_GT(Platform::alpha(*view), 0.0);
    EXPECT_LT(Platform::alpha(*view), 1.0);
    EXPECT_TRUE(view->isVisible());
    timebase.advance(0.125);
    EXPECT_DOUBLE_EQ(Platform::alpha(*view), 0.0);
    EXPECT_TRUE(view->isHidden());
}

TEST_F(ViewFadeTest, FadeInShowsAtAlphaZeroThenRemovesTheEffectAtOne)
{
    view->hide();
    setVisible(*view, true, Animated::yes);
    EXPECT_TRUE(view->isVisible());
    EXPECT_DOUBLE_EQ(Platform::alpha(*view), 0.0);
    timebase.advance(0.1);
    EXPECT_GT(Platform::alpha(*view), 0.0);
    timebase.runUntilIdle();
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    EXPECT_TRUE(view->isVisible());
}

TEST_F(ViewFadeTest, AskingForTheCurrentStateDoesNothing)
{
    setHidden(*view, false, Animated::yes);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    EXPECT_EQ(timebase.madeLinkCount(), 0) << "no group, so no completion either";

    view->hide();
    setVisible(*view, false, Animated::yes);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    EXPECT_TRUE(view->isHidden());

    // Shown already, even half transparent: its alpha is left alone.
    view->show();
    Platform::setAlpha(*view, 0.4);
    setVisible(*view, true, Animated::yes);
    timebase.runUntilIdle();
    EXPECT_DOUBLE_EQ(Platform::alpha(*view), 0.4);
}

TEST_F(ViewFadeTest, AChildNotYetShownWithItsWindowCountsAsShown)
{
    QWidget hiddenWindow;
    auto* child = new QWidget(&hiddenWindow);
    // The child was not hidden explicitly, so isHidden() is false, although isVisible() is false
    // too. Judged by isVisible(), the call would find nothing to do, and showing the window would
    // bring the child up.
    setHidden(*child, true, Animated::no);
    hiddenWindow.show();
    EXPECT_FALSE(child->isVisible()) << "the fade-out kept it hidden once its window showed";
}

TEST_F(ViewFadeTest, NotAnimatedAppliesAlphaAndHiddenStateAtOnce)
{
    setHidden(*view, true, Animated::no);
    EXPECT_TRUE(view->isHidden());
    EXPECT_DOUBLE_EQ(Platform::alpha(*view), 0.0);
    setHidden(*view, false, Animated::no);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->graphicsEffect(), nullptr);
}

// A fade-out's completion must not hide a view that a later fade-in showed.
TEST_F(ViewFadeTest, FadingBackInDuringAFadeOutLeavesTheViewShown)
{
    setHidden(*view, true, Animated::yes);
    timebase.advance(0.1);
    // Without this the view would still count as shown 0.1 into the fade, and the next call would
    // be a request for the current state that starts nothing.
    view->hide(); // as the fade-out's end would
    setHidden(*view, false, Animated::yes);
    timebase.runUntilIdle();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->graphicsEffect(), nullptr);
}

TEST_F(ViewFadeTest, ADestroyedViewEndsItsFadeQuietly)
{
    setHidden(*view, true, Animated::yes);
    delete view;
    view = nullptr;
    timebase.runUntilIdle();
    EXPECT_EQ(timebase.runningLinkCount(), 0);
}

} // namespace
