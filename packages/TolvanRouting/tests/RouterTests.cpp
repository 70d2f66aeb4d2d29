/*
 * Checks how a router turns a route into a call on a transition, and what it does when its root is
 * absent. A recording transition shows the exact arguments, a real window transition shows a full
 * opening and dismissal, and death tests cover calls that must stop the process. The fixture's
 * router starts with a living root, so tests of an absent root build a router of their own or
 * delete the root first.
 */
#include <TolvanRouting/EmptyTransition.h>
#include <TolvanRouting/Router.h>
#include <TolvanRouting/WindowTransition.h>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

#include <memory>
#include <vector>

namespace TolvanRouting {
namespace {

// Records what a router asks of its transition, and calls what it is given.
class RecordingTransition final : public Transition {
public:
    struct Opening {
        QWidget* viewController;
        QWidget* presenting;
        // Kept as a flag because two std::function objects cannot be compared with each other.
        bool hasCompletion;
    };

    std::vector<Opening> openings;
    std::vector<QWidget*> closings;

    bool isAnimated() const override { return false; }
    void setAnimated(bool) override { }
    void open(QWidget* viewController, QWidget* presenting, Completion completion) override
    {
        // Recorded before the completion runs, so the entry is already there if the completion
        // looks at it.
        openings.push_back({ viewController, presenting, static_cast<bool>(completion) });
        if (completion)
            completion();
    }
    void close(QWidget* viewController, Completion completion) override
    {
        closings.push_back(viewController);
        if (completion)
            completion();
    }
};

// A route to a view controller the test keeps, through a given transition.
class FixedRoute final : public Route {
public:
    // Holds the widget by raw pointer without owning it, so the widget must outlive the route. The
    // transition is shared, and the test keeps its own reference to read the records afterwards.
    FixedRoute(QWidget* viewController, std::shared_ptr<Transition> transition)
        : m_viewController(viewController)
        , m_transition(std::move(transition))
    {
    }

    QWidget* viewController() const override { return m_viewController; }
    std::shared_ptr<Transition> transition() const override { return m_transition; }

private:
    QWidget* m_viewController;
    std::shared_ptr<Transition> m_transition;
};

// The application's router: rooted in a plain widget, showing nothing itself.
class RouterTest : public testing::Test {
protected:
    void SetUp() override { m_router.setRootViewController(&m_root); }

    QWidget m_root;
    // Declared after the root widget and therefore destroyed before it.
    Router m_router { std::make_shared<EmptyTransition>() };
};

TEST_F(RouterTest, OpensTheRoutesViewControllerFromTheRootThroughTheRoutesTransition)
{
    auto transition = std::make_shared<RecordingTransition>();
    QWidget screen;
    int completions = 0;

    // The route is a temporary that ends with this statement. That is enough because route() reads
    // the view controller and transition from it before returning and keeps no reference to it.
    m_router.route(FixedRoute(&screen, transition), [&] { ++completions; });

    ASSERT_EQ(transition->openings.size(), 1u);
    EXPECT_EQ(transition->openings[0].viewController, &screen);
    EXPECT_EQ(transition->openings[0].presenting, &m_root);
    EXPECT_TRUE(transition->openings[0].hasCompletion);
    EXPECT_EQ(completions, 1);
}

TEST_F(RouterTest, EmptyTransitionShowsNothingAndCallsNoCompletion)
{
    auto transition = std::make_shared<EmptyTransition>();
    QWidget screen;
    int completions = 0;

    // Two completions are offered, one through the router and one straight to the transition. The
    // count staying at 0 shows that EmptyTransition drops both, so code waiting for a completion
    // must not rely on this transition.
    m_router.route(FixedRoute(&screen, transition), [&] { ++completions; });
    transition->close(&screen, [&] { ++completions; });

    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(screen.parentWidget(), nullptr);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(transition->isAnimated());
}

TEST_F(RouterTest, RoutedWindowRouterOpensItsWindowAndDismissesItOnce)
{
    // A screen that keeps a router of its own, rooted in its window's content.
    auto windowTransition = std::make_shared<WindowTransition>();
    int dismissals = 0;
    windowTransition->setOnDismissed([&] { ++dismissals; });
    // Created without a parent because opening hands it to the window, which deletes it after
    // dismissal. A widget on the stack would be deleted twice.
    auto* content = new QWidget;
    Router windowRouter(windowTransition);
    windowRouter.setRootViewController(content);

    // The window's router is passed as the route: its root serves as the view controller and its
    // root transition as the transition. The fixture's router only supplies the presenting widget,
    // which WindowTransition ignores.
    m_router.route(windowRouter);

    EXPECT_EQ(windowRouter.viewController(), content);
    EXPECT_EQ(windowRouter.transition(), windowTransition);
    EXPECT_TRUE(windowTransition->window().isVisible());
    EXPECT_EQ(windowTransition->contentViewController(), content);

    int completions = 0;
    // Reaches WindowTransition::close, which hides the window, runs the completion and then
    // reports the dismissal, so both counters go from 0 to 1.
    windowRouter.dismiss([&] { ++completions; });

    EXPECT_EQ(completions, 1);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(windowTransition->window().isVisible());

    // The content went with the window's dismissal; the router holds none now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred delete has now destroyed the content, and the router's guarded pointer reads
    // null without anyone resetting it.
    EXPECT_EQ(windowRouter.rootViewController(), nullptr);
    // With the root gone, dismiss() returns before it reaches the transition, so both counters
    // stay at 1.
    windowRouter.dismiss([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(RouterTest, DismissClosesTheRootThroughTheRootTransition)
{
    auto transition = std::make_shared<RecordingTransition>();
    Router router(transition);
    QWidget root;
    router.setRootViewController(&root);
    int completions = 0;

    router.dismiss([&] { ++completions; });

    // The root itself is what gets closed, not a view controller routed from it.
    EXPECT_EQ(transition->closings, std::vector<QWidget*> { &root });
    EXPECT_EQ(completions, 1);
}

TEST_F(RouterTest, DismissWithoutARootDoesNothing)
{
    auto transition = std::make_shared<RecordingTransition>();
    Router router(transition);
    int completions = 0;

    // First form of an absent root: none was ever set.
    router.dismiss([&] { ++completions; });
    {
        // Second form: the root was set but is destroyed at the end of this block, before the next
        // dismissal.
        QWidget root;
        router.setRootViewController(&root);
    }
    router.dismiss([&] { ++completions; });

    EXPECT_TRUE(transition->closings.empty());
    EXPECT_EQ(completions, 0);
}

TEST_F(RouterTest, TheRootIsNotKeptAlive)
{
    // The guarded pointer only observes the widget. The test owns it and deletes it below, after
    // it has replaced the fixture's root.
    const QPointer<QWidget> root = new QWidget;
    m_router.setRootViewController(root);

    delete root.data();

    EXPECT_EQ(m_router.rootViewController(), nullptr);
}

TEST(DummyRouterTest, ShowsNothing)
{
    DummyRouter router;
    // The cast yields null for any other transition type, so the assertion must come before the
    // pointer is used.
    auto* transition = dynamic_cast<EmptyTransition*>(router.rootTransition().get());
    ASSERT_NE(transition, nullptr);
    EXPECT_FALSE(transition->isAnimated());
}

using RouterDeathTest = RouterTest;

TEST_F(RouterDeathTest, RoutingBeforeTheRootIsSetStops)
{
    // A router of its own is needed, since SetUp has already given the fixture's router a root.
    Router router(std::make_shared<EmptyTransition>());
    QWidget screen;
    EXPECT_DEATH(router.route(FixedRoute(&screen, std::make_shared<EmptyTransition>())),
        "rootViewController must not be nil");
}

TEST_F(RouterDeathTest, RoutingAfterTheRootWasDeletedStops)
{
    auto* root = new QWidget;
    m_router.setRootViewController(root);
    delete root;
    QWidget screen;
    // The statement runs in a child process and its error output must match the text, so the test
    // process itself carries on.
    EXPECT_DEATH(m_router.route(FixedRoute(&screen, std::make_shared<EmptyTransition>())),
        "rootViewController must not be nil");
}

TEST_F(RouterDeathTest, RoutingARouterWithoutARootStops)
{
    Router rootless(std::make_shared<EmptyTransition>());
    // The fixture's router has a root, so the stop comes from the routed one: route() asks it for
    // its view controller, which it cannot give.
    EXPECT_DEATH(m_router.route(rootless), "rootViewController must not be nil");
    EXPECT_DEATH(static_cast<void>(rootless.viewController()), "rootViewController must not be nil");
}

// Routing drives windows and belongs to the main thread in every build.
TEST(RouterThreadDeathTest, RoutingOffTheMainThreadStopsTheProcess)
{
    Router router(std::make_shared<EmptyTransition>());
    // This router has no root, so dismiss() would return quietly if it got past the thread check.
    // The expected death can therefore only come from that check, which runs first.
    EXPECT_DEATH(std::thread([&] { router.dismiss({}); }).join(), "dismiss.* must be called on the main thread");
}

TEST(WindowTransitionDeathTest, OpeningOffTheMainThreadStopsTheProcess)
{
    WindowTransition transition(std::make_unique<QWidget>());
    QWidget content;
    // The thread check precedes any use of the arguments, so the content is not taken into the
    // window.
    EXPECT_DEATH(std::thread([&] { transition.open(&content, nullptr, {}); }).join(),
        "open.* must be called on the main thread");
}

} // namespace
} // namespace TolvanRouting
