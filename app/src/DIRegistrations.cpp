#include <TolvanApp/DIRegistrations.h>

#include <TolvanRouting/EmptyTransition.h>

#include <QWidget>

namespace Tolvan {

std::shared_ptr<QWidget> rootViewController(const TolvanDI::DI&)
{
    // Widgets belong to the GUI thread.
    return TolvanDI::DI::mainThreadSingleton([] { return std::make_shared<QWidget>(); });
}

std::shared_ptr<TolvanRouting::Router> router(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([] {
        auto transition = std::make_shared<TolvanRouting::EmptyTransition>();
        transition->setAnimated(false);
        auto router = std::make_shared<TolvanRouting::Router>(std::move(transition));
        router->setRootViewController(TolvanDI::DI::resolve(rootViewController).get());
        return router;
    });
}

} // namespace Tolvan
