/*
 * Builds the objects of the notification package and decides how long they live. Each registration
 * function takes the container and is also what callers pass to TolvanDI::DI::resolve(). The
 * centre, the delegate proxy, the push token service and the category service go through a
 * singleton helper, while the authorization, local and remote services are built anew each time
 * their function runs. Resolving the proxy resolves the centre, which in turn resolves the main
 * queue and the scheduler.
 */
#include <TolvanNotifications/DIRegistrations.h>

#include <TolvanNotifications/LocalNotificationService.h>
#include <TolvanNotifications/NotificationAuthorizationService.h>
#include <TolvanNotifications/NotificationCategoryService.h>
#include <TolvanNotifications/PushTokenService.h>
#include <TolvanNotifications/RemoteNotificationService.h>
#include <TolvanNotifications/UserNotificationCenterDelegateProxy.h>

#include <TolvanLocalization/Localized.h>

#include <Platform/FreedesktopNotificationCenter.h>

#include <QGuiApplication>

namespace TolvanNotifications {

Platform::DispatchQueue* notificationMainQueue(const TolvanDI::DI&)
{
    return &Platform::DispatchQueue::main();
}

Platform::Scheduler* notificationMainScheduler(const TolvanDI::DI&)
{
    return &Platform::Scheduler::main();
}

std::shared_ptr<Platform::UserNotificationCenter> notificationCenter(const TolvanDI::DI&)
{
    // A QObject on the main thread, kept for the process.
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<Platform::UserNotificationCenter> {
        Platform::FreedesktopNotificationCenter::Options options;
        options.mainQueue = TolvanDI::DI::resolve(notificationMainQueue);
        options.scheduler = TolvanDI::DI::resolve(notificationMainScheduler);
        options.defaultActionTitle = Localized::General::Action::open();
        // A callback rather than a stored flag, as the state changes while the program runs. The
        // cast yields null when there is no application object or only a plain QCoreApplication,
        // and both count as not active.
        options.isApplicationActive = [] {
            auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
            return application && application->applicationState() == Qt::ApplicationActive;
        };
        return std::make_shared<Platform::FreedesktopNotificationCenter>(std::move(options));
    });
}

// Building the proxy also attaches it to the centre, so the centre does not have this delegate
// until something first resolves the proxy. Go through notificationCenterDelegateProxy(): a second
// direct call would put a new proxy in place of the one that others already hold.
std::shared_ptr<UserNotificationCenterDelegateProxy> makeNotificationCenterDelegateProxy()
{
    auto center = TolvanDI::DI::resolve(notificationCenter);
    auto proxy = std::make_shared<UserNotificationCenterDelegateProxy>(*TolvanDI::DI::resolve(notificationMainQueue),
        *TolvanDI::DI::resolve(notificationMainScheduler));
    // Replaces whatever delegate the centre had.
    center->setDelegate(proxy);
    return proxy;
}

std::shared_ptr<UserNotificationCenterDelegateProxy> notificationCenterDelegateProxy(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([] { return makeNotificationCenterDelegateProxy(); });
}

std::shared_ptr<NotificationAuthorizationService> notificationAuthorizationService(const TolvanDI::DI&)
{
    return std::make_shared<NotificationAuthorizationServiceImpl>();
}

std::shared_ptr<PushTokenService> pushTokenService(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([]() -> std::shared_ptr<PushTokenService> {
        return std::make_shared<PushTokenServiceImpl>();
    });
}

// The instance gathers the categories registered so far, so callers have to share one. A fresh
// object would know only its own categories and hand the centre an incomplete list.
std::shared_ptr<NotificationCategoryService> notificationCategoryService(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([]() -> std::shared_ptr<NotificationCategoryService> {
        return std::make_shared<NotificationCategoryServiceImpl>();
    });
}

std::shared_ptr<LocalNotificationService> localNotificationService(const TolvanDI::DI&)
{
    return std::make_shared<LocalNotificationServiceImpl>();
}

std::shared_ptr<RemoteNotificationService> remoteNotificationService(const TolvanDI::DI&)
{
    return std::make_shared<RemoteNotificationServiceImpl>();
}

} // namespace TolvanNotifications
