#pragma once

#include <TolvanNotifications/NotificationPayloads.h>

#include <TolvanDI/Injected.h>

#include <Platform/AsyncStream.h>
#include <Platform/Future.h>
#include <Platform/UserNotificationCenter.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TolvanNotifications {

class UserNotificationCenterDelegateProxy;

// A notification that arrived by push, read from its request. Identified by `id`.
struct RemoteNotification {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string body;
    std::optional<std::uint64_t> badge;
    Platform::PropertyListDictionary userInfo;
    std::optional<std::string> categoryId; // absent when the request's is empty

    // Nothing for a request without a push trigger.
    static std::optional<RemoteNotification> fromRequest(const Platform::NotificationRequest& request);
};

class RemoteNotificationService {
public:
    using Filter = std::function<bool(const RemoteNotification&)>;

    virtual ~RemoteNotificationService() = default;
    virtual Platform::Future<std::vector<RemoteNotification>> pendingNotifications() = 0;
    virtual void removePendingNotification(const std::string& id) = 0;
    virtual Platform::Future<std::vector<RemoteNotification>> deliveredNotifications() = 0;
    virtual void removeDeliveredNotification(const std::string& id) = 0;
    virtual Platform::AsyncStream<NotificationWillPresentPayload<RemoteNotification>> willPresentNotifications(
        Filter filter = acceptAll)
        = 0;
    virtual Platform::AsyncStream<NotificationDidReceivePayload<RemoteNotification>> didReceiveNotifications(
        Filter filter = acceptAll)
        = 0;

    static bool acceptAll(const RemoteNotification&) { return true; }
};

// Push notifications as the centre holds them. No push channel exists on this
// desktop, so the lists are empty unless something else put push requests in
// the centre. Any thread, like the local service; no state of its own.
class RemoteNotificationServiceImpl final : public RemoteNotificationService {
public:
    RemoteNotificationServiceImpl();

    // RemoteNotificationService
    Platform::Future<std::vector<RemoteNotification>> pendingNotifications() override;
    void removePendingNotification(const std::string& id) override;
    Platform::Future<std::vector<RemoteNotification>> deliveredNotifications() override;
    void removeDeliveredNotification(const std::string& id) override;
    Platform::AsyncStream<NotificationWillPresentPayload<RemoteNotification>> willPresentNotifications(
        Filter filter) override;
    Platform::AsyncStream<NotificationDidReceivePayload<RemoteNotification>> didReceiveNotifications(
        Filter filter) override;

private:
    TolvanDI::Injected<std::shared_ptr<Platform::UserNotificationCenter>> m_notificationCenter;
    TolvanDI::Injected<std::shared_ptr<UserNotificationCenterDelegateProxy>> m_notificationCenterDelegateProxy;
    TolvanDI::Injected<Platform::DispatchQueue*> m_mainQueue;
};

} // namespace TolvanNotifications
