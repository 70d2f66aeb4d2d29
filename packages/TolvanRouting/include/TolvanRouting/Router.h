#pragma once

#include <TolvanRouting/Dismissable.h>
#include <TolvanRouting/Route.h>
#include <TolvanRouting/RouterProtocol.h>
#include <TolvanRouting/URLRoute.h>

#include <TolvanLogging/InjectedLogger.h>

#include <QPointer>
#include <QWidget>

#include <memory>

namespace TolvanRouting {

// Shows routes from a root view controller, each through the route's own
// transition, so a screen asking for another never learns how it appears.
//
// A router is itself a route (its root view controller through its root
// transition): a window keeps a router of its own, rooted in the window's
// content and its WindowTransition, and is shown by routing that router
// through the application's router.
//
// The root view controller is never owned: it reads as absent once its owner
// deletes it. Routing, or reading the router as a route, without one is a
// programming error that stops the process. Main thread only. Open to
// subclassing, so the application's router can take on the screens' route
// interfaces.
class Router : public RouterProtocol, public Route, public Dismissable, public URLRoute {
public:
    explicit Router(std::shared_ptr<Transition> rootTransition);
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    const std::shared_ptr<Transition>& rootTransition() const { return m_rootTransition; }

    // RouterProtocol
    QWidget* rootViewController() const override { return m_rootViewController; }
    void setRootViewController(QWidget* rootViewController) override;
    void route(const Route& route, Completion completion = {}) override;

    // Route
    QWidget* viewController() const override;
    std::shared_ptr<Transition> transition() const override { return m_rootTransition; }

    // Dismissable
    // Closes the root view controller through the root transition; without a
    // root view controller it does nothing and calls no completion.
    void dismiss(Completion completion = {}) override;

private:
    QPointer<QWidget> m_rootViewController;
    const std::shared_ptr<Transition> m_rootTransition;
    TolvanLogging::InjectedLogger m_logger { "Router" };
};

// A router that shows nothing (an EmptyTransition that is not animated), for
// screens made where no routing is wanted.
class DummyRouter final : public Router {
public:
    DummyRouter();
};

} // namespace TolvanRouting
