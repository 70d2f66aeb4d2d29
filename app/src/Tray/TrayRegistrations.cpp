/*
 * Wires up the tray's objects through the dependency container. The window factory, both routes
 * and the menu provider are shared singletons, built when first resolved and resolving what they
 * need in turn. makeStatusItem() stands apart: each call makes a new item, which the caller owns.
 */
#include <TolvanApp/Tray/TrayRegistrations.h>

#include <TolvanApp/Shell/ApplicationQuit.h>

#include <TolvanApp/ApplicationActivation.h>
#include <TolvanApp/DIRegistrations.h>

#include <TolvanCore/DIRegistrations.h>

namespace Tolvan {

std::shared_ptr<AppWindowFactory> appWindowFactory(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([] { return std::make_shared<AppWindowFactory>(AppWindowFactory::program()); });
}

std::shared_ptr<AboutRoute> aboutRoute(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<AboutRoute> {
        auto factory = TolvanDI::DI::resolve(appWindowFactory);
        // The lambda keeps the factory alive and looks up makeAboutView when a window is built,
        // whereas addWindowKeys is copied now. A later change to that member would not reach the
        // route.
        return std::make_shared<AboutRouteImpl>(
            [factory](TolvanRouting::Router& aboutRouter) { return factory->makeAboutView(aboutRouter); },
            TolvanDI::DI::resolve(router), factory->addWindowKeys);
    });
}

std::shared_ptr<SettingsRoute> settingsRoute(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<SettingsRoute> {
        auto factory = TolvanDI::DI::resolve(appWindowFactory);
        return std::make_shared<SettingsRouteImpl>([factory] { return factory->makeSettingsWindow(); },
            factory->addWindowKeys);
    });
}

std::shared_ptr<AppMenuProvider> appMenuProvider(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([] {
        AppMenuProvider::Actions actions;
        // Resolved at each call, not when the provider is built.
        actions.deactivateApplication = [] { TolvanDI::DI::resolve(applicationActivation)->deactivate(); };
        actions.quit = [] { quitApplication(); };
        return std::make_shared<AppMenuProvider>(TolvanDI::DI::resolve(aboutRoute), TolvanDI::DI::resolve(settingsRoute),
            TolvanDI::DI::resolve(router), TolvanDI::DI::resolve(TolvanCore::pasteboardHistoryManager),
            std::move(actions));
    });
}

std::unique_ptr<StatusItem> makeStatusItem()
{
    // The item and its menu share one history manager, so pausing from the menu also changes the
    // icon.
    return std::make_unique<StatusItem>(std::make_unique<SystemTrayStatusItemHost>(),
        std::make_shared<DrawnStatusImages>(), TolvanDI::DI::resolve(TolvanCore::pasteboardHistoryManager),
        TolvanDI::DI::resolve(appMenuProvider));
}

} // namespace Tolvan
