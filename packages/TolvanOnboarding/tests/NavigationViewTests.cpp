/*
 * Drives NavigationView through flows of one to three labelled screens and checks what it builds,
 * shows, slides and drops. ScreenChain makes the screens and keeps their handlers; raising a
 * handler's showNextScreen flag stands in for the user moving on, and the view answers by building
 * the following screen. Builds and appearances go into the fixture's journal, so their order can
 * be compared. Tests advance timebase for the slide and scheduler for the delayed header icon, and
 * each test body runs inside withFakes().
 */
#include <TolvanOnboarding/AppIconView.h>
#include <TolvanOnboarding/HeaderView.h>
#include <TolvanOnboarding/NavigationView.h>

#include "OnboardingTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

using Testing::Journal;

// A flow of `count` screens; screen i is a label "screen i", with the big
// icon on screen 0 and the header on screen 1. Each build and each showing
// is noted.
class ScreenChain {
public:
    ScreenChain(int count, Journal& journal)
        : m_count(count)
        , m_journal(journal)
    {
    }

    // nextScreen and onAppear capture a bare this, so the chain must outlive every use of the
    // screens made here.
    ScreenView build(int index)
    {
        m_journal.push_back("build " + std::to_string(index));
        ScreenView screen;
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        stack->addWidget(new QLabel(QStringLiteral("screen %1").arg(index)));
        if (index == 0)
            stack->addWidget(new AppIconView(applicationIcon(), 160), 0, Qt::AlignCenter);
        if (index == 1)
            stack->addWidget(new HeaderView(QStringLiteral("Quick Start"), QStringLiteral("Set up.")), 0, Qt::AlignCenter);
        stack->addStretch();
        screen.content = content;
        // With m_count 2, index 0 gives 1 < 2 and a following screen; index 1 gives 2 < 2 and
        // none, so nextScreen stays empty.
        const bool hasNext = index + 1 < m_count;
        screen.nextScreenHandler = std::make_shared<NextScreenHandler>(hasNext);
        if (hasNext)
            screen.nextScreen = [this, index] { return build(index + 1); };
        screen.onAppear = [this, index](NextScreenHandler&) { m_journal.push_back("appear " + std::to_string(index)); };
        // Kept in build order, not by screen index: if screen 1 is built twice, handlers[1] and
        // handlers[2] both belong to it.
        handlers.push_back(screen.nextScreenHandler);
        return screen;
    }

    std::vector<std::shared_ptr<NextScreenHandler>> handlers;

private:
    int m_count;
    Journal& m_journal;
};

class NavigationViewTest : public testing::Test, protected Testing::OnboardingFixture {
protected:
    // Replaces the fixture's chain, which the returned view's factory reads through this, so a
    // test works with one view at a time.
    std::unique_ptr<NavigationView> makeView(int count)
    {
        chain = std::make_unique<ScreenChain>(count, journal);
        return std::make_unique<NavigationView>([this] { return chain->build(0); });
    }

    // Null both when the screen is not cached and when its widget is gone, so callers check before
    // use.
    static QWidget* content(const NavigationView& view, int index)
    {
        const ScreenView* screen = view.cachedScreen(index);
        return screen ? screen->content.data() : nullptr;
    }

    std::unique_ptr<ScreenChain> chain;
};

TEST_F(NavigationViewTest, FirstScreenIsBuiltOnceWhenShownAndAppearsInPlace)
{
    withFakes([&] {
        const auto view = makeView(2);
        EXPECT_EQ(view->size(), QSize(544, 652));
        // Making the view builds nothing; the first screen is built on showing.
        EXPECT_TRUE(journal.empty());
        view->show();
        EXPECT_EQ(journal, (Journal { "build 0", "appear 0" }));
        EXPECT_FALSE(view->isTransitioning());
        QWidget* first = content(*view, 0);
        // A failed ASSERT_NE returns from this lambda only, so withFakes() still finishes in the
        // normal way.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->geometry(), QRect(0, 0, 544, 652));
        EXPECT_TRUE(first->isVisible());
    });
}

struct SlideCase {
    const char* name;
    Qt::LayoutDirection direction;
    // Where the arriving screen stands at 0, 0.15 and 0.3 s; the leaving one mirrors it.
    int arriving[3];
};

// The view is 544 wide, so halfway the arriving screen is 272 from its place. It starts on the
// right for left-to-right and on the left, hence negative, for right-to-left.
const SlideCase kSlideCases[] = {
    { "left_to_right", Qt::LeftToRight, { 544, 272, 0 } },
    { "right_to_left", Qt::RightToLeft, { -544, -272, 0 } },
};

class NavigationSlideTest : public NavigationViewTest, public testing::WithParamInterface<SlideCase> { };

TEST_P(NavigationSlideTest, NextScreenSlidesInFromTheTrailingEdgeForThreeTenths)
{
    withFakes([&] {
        const auto view = makeView(3);
        view->setLayoutDirection(GetParam().direction);
        view->show();
        journal.clear();
        // The set call itself builds and shows the second screen; only the slide waits for
        // timebase.
        chain->handlers[0]->showNextScreen.set(true);
        EXPECT_EQ(journal, (Journal { "build 1", "appear 1" }));
        EXPECT_EQ(view->currentIndex(), 1);
        ASSERT_TRUE(view->isTransitioning());
        QWidget* leaving = content(*view, 0);
        QWidget* arriving = content(*view, 1);
        ASSERT_TRUE(leaving && arriving);

        // A step of no length samples the slide at its start.
        timebase.advance(0);
        EXPECT_EQ(arriving->x(), GetParam().arriving[0]);
        EXPECT_EQ(leaving->x(), 0);
        timebase.advance(0.15);
        EXPECT_EQ(arriving->x(), GetParam().arriving[1]);
        // The screens stay one width apart: left to right, with the arriving one at 272, the
        // leaving one is at 272 - 544 = -272. Negating the arriving position therefore fits only
        // at this midpoint.
        EXPECT_EQ(leaving->x(), -GetParam().arriving[1]);
        timebase.advance(0.15);
        EXPECT_EQ(arriving->x(), GetParam().arriving[2]);
        EXPECT_FALSE(view->isTransitioning());
        EXPECT_FALSE(leaving->isVisible());
        EXPECT_TRUE(arriving->isVisible());
    });
}

INSTANTIATE_TEST_SUITE_P(Directions, NavigationSlideTest, testing::ValuesIn(kSlideCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(NavigationViewTest, FlyingIconEndsOnTheHeaderIcon)
{
    withFakes([&] {
        const auto view = makeView(2);
        view->show();
        chain->handlers[0]->showNextScreen.set(true);
        AppIconView* flying = view->flyingIcon();
        ASSERT_NE(flying, nullptr);
        EXPECT_EQ(flying->size(), QSize(160, 160));
        QWidget* setup = content(*view, 1);
        ASSERT_NE(setup, nullptr);
        auto* header = setup->findChild<HeaderView*>();
        ASSERT_NE(header, nullptr);
        // Hidden for the flight, which ends just before the header's icon shows.
        EXPECT_EQ(header->iconOpacity(), 0.0);

        // Stops just short of the 0.3 s end, because the flying icon is gone once the slide is
        // over; its rectangle is copied while it still exists.
        timebase.advance(0.2999);
        const QRect landing = flying->geometry();
        timebase.advance(0.01);
        EXPECT_EQ(view->flyingIcon(), nullptr);
        const QRect headerIcon(header->iconView()->mapTo(view.get(), QPoint(0, 0)), header->iconView()->size());
        // One pixel of slack, since the icon is measured slightly before its end and positions are
        // whole pixels.
        EXPECT_LE((landing.topLeft() - headerIcon.topLeft()).manhattanLength(), 1);
        EXPECT_LE(std::abs(landing.width() - headerIcon.width()), 1);
        // The header icon comes back by the scheduler, not by the animation, so the other clock
        // has to move too.
        scheduler.advance(Platform::Duration(0.31));
        EXPECT_EQ(header->iconOpacity(), 1.0);
    });
}

TEST_F(NavigationViewTest, SecondHandOverReplacesTheCachedScreenAndCancelsItsSubscription)
{
    withFakes([&] {
        const auto view = makeView(3);
        view->show();
        chain->handlers[0]->showNextScreen.set(true);
        timebase.advance(0.3);
        // A QPointer, so that it turns null when the replaced widget is deleted.
        QPointer<QWidget> first = content(*view, 1);
        // A shared reference, so the subscription can still be looked at once the view has let the
        // screen go.
        const auto firstHandler = view->cachedScreen(1)->nextScreenHandler;
        EXPECT_TRUE(firstHandler->cancellable.isActive());

        // Raising the flag of screen 0 again, though it is already true, builds screen 1 anew in
        // the same slot; the index stays 1.
        chain->handlers[0]->showNextScreen.set(true);
        EXPECT_EQ(view->currentIndex(), 1);
        QWidget* second = content(*view, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first.data());
        EXPECT_FALSE(firstHandler->cancellable.isActive());
        EXPECT_TRUE(second->isVisible());
        // The old widget is deleted by a posted DeferredDelete event, delivered by hand because no
        // event loop runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull());

        // The replaced screen no longer moves the flow.
        journal.clear();
        firstHandler->showNextScreen.set(true);
        EXPECT_TRUE(journal.empty());
        EXPECT_EQ(view->currentIndex(), 1);
    });
}

TEST_F(NavigationViewTest, AfterCloseALateShowNextScreenMovesNothing)
{
    withFakes([&] {
        const auto view = makeView(3);
        view->show();
        const auto handler = chain->handlers[0];
        // Hiding ends the flow: the cache is emptied, and the handler kept above no longer reaches
        // the view.
        view->hide();
        EXPECT_EQ(view->cachedScreen(0), nullptr);
        journal.clear();
        handler->showNextScreen.set(true);
        EXPECT_TRUE(journal.empty());
        EXPECT_EQ(view->currentIndex(), 0);
    });
}

TEST_F(NavigationViewTest, LastScreenNeverHandsAnythingOver)
{
    withFakes([&] {
        const auto view = makeView(1);
        view->show();
        journal.clear();
        // In a flow of one the handler has hasNextScreen false and there is no nextScreen to call,
        // so the raised flag has no effect.
        chain->handlers[0]->showNextScreen.set(true);
        EXPECT_TRUE(journal.empty());
        EXPECT_EQ(view->currentIndex(), 0);
        EXPECT_FALSE(view->isTransitioning());
    });
}

} // namespace
} // namespace TolvanOnboarding
