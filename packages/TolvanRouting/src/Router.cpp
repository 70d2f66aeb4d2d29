/*
 * Shows routes from a root widget and closes that root again. Opening goes through the transition
 * the route names, closing through the router's own root transition. Routing without a root stops
 * the process, whereas dismissing without one does nothing and drops the completion.
 */
#include <TolvanRouting/Router.h>

#include <TolvanRouting/EmptyTransition.h>

#include <Platform/Fatal.h>
#include <Platform/MainThreadCheck.h>

#include <utility>

namespace TolvanRouting {

namespace {
constexpr const char* kMissingRoot = "rootViewController must not be nil";
}

Router::Router(std::shared_ptr<Transition> rootTransition)
    : m_rootTransition(std::move(rootTransition))
{
    Q_ASSERT_X(m_rootTransition, "Router", "a router needs a root transition");
}

void Router::setRootViewController(QWidget* rootViewController)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_rootViewController = rootViewController;
}

void Router::route(const Route& route, Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Held here, so a completion that drops the route's last reference to
    // its transition cannot end it mid-call.
    const std::shared_ptr<Transition> transition = route.transition();
    // When the route is itself a router, this call stops the process if that router has no root.
    QWidget* viewController = route.viewController();
    QWidget* root = m_rootViewController;
    if (root == nullptr)
        Platform::fatalError(kMissingRoot);
    if (!transition) {
        m_logger->error("Route has no transition; nothing is shown");
        return;
    }
    transition->open(viewController, root, std::move(completion));
}

QWidget* Router::viewController() const
{
    if (m_rootViewController.isNull())
        Platform::fatalError(kMissingRoot);
    return m_rootViewController;
}

void Router::dismiss(Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QWidget* root = m_rootViewController;
    if (root == nullptr)
        return;
    // Held here as in route(): a completion or dismissal callback may destroy this router while
    // the transition is still closing.
    const std::shared_ptr<Transition> transition = m_rootTransition;
    if (transition)
        transition->close(root, std::move(completion));
}

DummyRouter::DummyRouter()
    : Router(std::make_shared<EmptyTransition>())
{
}

} // namespace TolvanRouting
