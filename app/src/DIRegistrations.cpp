#include <TolvanApp/DIRegistrations.h>

#include <TolvanApp/Shell/SnippetEditorRoute.h>

#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanRouting/DIRegistrations.h>
#include <TolvanRouting/EmptyTransition.h>

#include <Platform/ApplicationResolver.h>
#include <Platform/WaylandSession.h>
#include <Platform/WindowActivationImpl.h>
#include <Platform/WorkspaceOpenerImpl.h>

#include <QWidget>

namespace Tolvan {

std::shared_ptr<QWidget> rootViewController(const TolvanDI::DI&)
{
    // Widgets belong to the GUI thread.
    return TolvanDI::DI::mainThreadSingleton([] { return std::make_shared<QWidget>(); });
}

std::shared_ptr<AppRouter> router(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([] {
        auto transition = std::make_shared<TolvanRouting::EmptyTransition>();
        transition->setAnimated(false);
        auto router = std::make_shared<AppRouter>(std::move(transition), TolvanDI::DI::resolve(snippetEditorRoute));
        router->setRootViewController(TolvanDI::DI::resolve(rootViewController).get());
        return router;
    });
}

std::shared_ptr<ApplicationActivation> applicationActivation(const TolvanDI::DI&)
{
    // Follows the window manager on the main event loop.
    return TolvanDI::DI::mainThreadSingleton([] {
        return std::make_shared<ApplicationActivation>(
            std::make_shared<Platform::WindowActivationImpl>(std::make_shared<Platform::ApplicationResolver>(),
                Platform::WindowActivation::kActivationTimeout, Platform::waylandSession().connection),
            TolvanDI::DI::resolve(TolvanAccessibilityAccess::accessibilityService));
    });
}

std::shared_ptr<Platform::WorkspaceOpener> workspaceOpener(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<Platform::WorkspaceOpener> {
        return std::make_shared<Platform::WorkspaceOpenerImpl>(
            [](const QUrl& url) { return TolvanDI::DI::resolve(TolvanRouting::urlOpener)->openURL(url); });
    });
}

std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter> accessibilityAccessPresenter(
    const TolvanDI::DI&)
{
    // Its screens are widgets.
    return TolvanDI::DI::mainThreadSingleton([] {
        return std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter>(
            TolvanAccessibilityAccess::makeAccessibilityAccessPresenter());
    });
}

} // namespace Tolvan
