#pragma once

#include <TolvanNotifications/LocalNotification.h>
#include <TolvanNotifications/NotificationPayloads.h>

#include <TolvanDI/Injected.h>

#include <Platform/AsyncStream.h>
#include <Platform/Future.h>
#include <Platform/UserNotificationCenter.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TolvanNotifications {

class NotificationAuthorizationService;
class UserNotificationCenterDelegateProxy;

// The user-info key under which a request carries its notification's JSON bytes.
inline const std::string kLocalNotificationKey = "localNotificationKey";

// The notification a request carries, or nothing: push requests, requests
// without bytes under the key, and bytes that do not read are all nothing.
std::optional<LocalNotification> decodeLocalNotification(const Platform::NotificationRequest& request);
// The request `schedule` hands the centre; fails when the JSON cannot be written.
Platform::Result<Platform::NotificationRequest> makeNotificationRequest(const LocalNotification& notification);

class LocalNotificationService {
public:
    virtual ~LocalNotificationService() = default;
    // The notification's id, or accessDenied, the centre's error, or the
    // JSON writer's error; a failure adds nothing.
    virtual Platform::Future<std::string> schedule(const LocalNotification& notification) = 0;
    virtual Platform::Future<std::vector<LocalNotification>> pendingNotifications() = 0;
    virtual void removePendingNotification(const std::string& id) = 0;
    virtual Platform::Future<std::vector<LocalNotification>> deliveredNotifications() = 0;
    virtual void removeDeliveredNotification(const std::string& id) = 0;
    virtual Platform::AsyncStream<NotificationWillPresentPayload<LocalNotification>> willPresentNotifications(
        const std::string& id) = 0;
    virtual Platform::AsyncStream<NotificationDidReceivePayload<LocalNotification>> didReceiveNotifications(
        const std::string& id) = 0;
};

// Schedules, lists and follows local notifications through the centre. Any
// thread: the centre is called on the main queue, futures resolve there, and
// a stream's handler joins the proxy's list there. Reading the proxy (first
// stream made) creates it. Holds only its injected references.
class LocalNotificationServiceImpl final : public LocalNotificationService {
public:
    LocalNotificationServiceImpl();

    // LocalNotificationService
    Platform::Future<std::string> schedule(const LocalNotification& notification) override;
    Platform::Future<std::vector<LocalNotification>> pendingNotifications() override;
    void removePendingNotification(const std::string& id) override;
    Platform::Future<std::vector<LocalNotification>> deliveredNotifications() override;
    void removeDeliveredNotification(const std::string& id) override;
    Platform::AsyncStream<NotificationWillPresentPayload<LocalNotification>> willPresentNotifications(
        const std::string& id) override;
    Platform::AsyncStream<NotificationDidReceivePayload<LocalNotification>> didReceiveNotifications(
        const std::string& id) override;

private:
    TolvanDI::Injected<std::shared_ptr<Platform::UserNotificationCenter>> m_notificationCenter;
    TolvanDI::Injected<std::shared_ptr<UserNotificationCenterDelegateProxy>> m_notificationCenterDelegateProxy;
    TolvanDI::Injected<std::shared_ptr<NotificationAuthorizationService>> m_notificationAuthorizationService;
    TolvanDI::Injected<Platform::DispatchQueue*> m_mainQueue;
};

} // namespace TolvanNotifications
