#pragma once

#include <TolvanDI/DI.h>

#include <memory>

namespace Platform {
class DispatchQueue;
class Scheduler;
class UserNotificationCenter;
}

namespace TolvanNotifications {

class UserNotificationCenterDelegateProxy;
class NotificationAuthorizationService;
class NotificationCategoryService;
class LocalNotificationService;
class RemoteNotificationService;
class PushTokenService;

// The notification package's registrations. Nothing in Tolvan resolves them
// yet: they are the package's public interface.

// The main queue and the main scheduler the package answers on and times its
// waits with; tests put a manual queue and scheduler in their place.
Platform::DispatchQueue* notificationMainQueue(const TolvanDI::DI&);
Platform::Scheduler* notificationMainScheduler(const TolvanDI::DI&);

// The process's one centre (the desktop's notification server), the same
// object on every resolution.
std::shared_ptr<Platform::UserNotificationCenter> notificationCenter(const TolvanDI::DI&);
// The one delegate proxy, made and installed as the centre's delegate on
// first resolution (makeNotificationCenterDelegateProxy).
std::shared_ptr<UserNotificationCenterDelegateProxy> notificationCenterDelegateProxy(const TolvanDI::DI&);
std::shared_ptr<UserNotificationCenterDelegateProxy> makeNotificationCenterDelegateProxy();
// A new service on every resolution.
std::shared_ptr<NotificationAuthorizationService> notificationAuthorizationService(const TolvanDI::DI&);

// One per process.
std::shared_ptr<PushTokenService> pushTokenService(const TolvanDI::DI&);
std::shared_ptr<NotificationCategoryService> notificationCategoryService(const TolvanDI::DI&);
// A new service on every resolution.
std::shared_ptr<LocalNotificationService> localNotificationService(const TolvanDI::DI&);
std::shared_ptr<RemoteNotificationService> remoteNotificationService(const TolvanDI::DI&);

} // namespace TolvanNotifications
