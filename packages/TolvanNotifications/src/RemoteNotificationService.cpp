/*
 * Lists, removes and streams notifications that arrived by push, leaving out those with another
 * trigger. Queries hop to the main queue, ask the centre, filter its requests through
 * RemoteNotification::fromRequest and resolve a future that the caller already holds. The two
 * streams hand the same conversion to the delegate proxy's stream builders.
 */
#include <TolvanNotifications/DIRegistrations.h>
#include <TolvanNotifications/RemoteNotificationService.h>
#include <TolvanNotifications/UserNotificationCenterDelegateProxy.h>

namespace TolvanNotifications {

std::optional<RemoteNotification> RemoteNotification::fromRequest(const Platform::NotificationRequest& request)
{
    // A request without a trigger counts as not remote, just like one with a timer or calendar
    // trigger.
    if (!request.trigger || !std::holds_alternative<Platform::PushTrigger>(*request.trigger))
        return std::nullopt;
    const auto& content = request.content;
    // Fields are filled by position, so this order has to follow the struct. The platform marks no
    // category with an empty string, which becomes an absent optional here.
    return RemoteNotification { request.identifier, content.title, content.subtitle, content.body, content.badge,
        content.userInfo,
        content.categoryIdentifier.empty() ? std::nullopt : std::optional<std::string>(content.categoryIdentifier) };
}

namespace {

// Keeps the centre's order and silently drops requests that fromRequest rejects.
std::vector<RemoteNotification> remoteOnly(const std::vector<Platform::NotificationRequest>& requests)
{
    std::vector<RemoteNotification> notifications;
    for (const auto& request : requests) {
        if (auto notification = RemoteNotification::fromRequest(request))
            notifications.push_back(std::move(*notification));
    }
    return notifications;
}

} // namespace

RemoteNotificationServiceImpl::RemoteNotificationServiceImpl()
    : m_notificationCenter(notificationCenter)
    , m_notificationCenterDelegateProxy(notificationCenterDelegateProxy)
    , m_mainQueue(notificationMainQueue)
{
}

Platform::Future<std::vector<RemoteNotification>> RemoteNotificationServiceImpl::pendingNotifications()
{
    auto [promise, future] = Platform::Future<std::vector<RemoteNotification>>::make();
    (*m_mainQueue)->async([center = *m_notificationCenter, promise = promise] {
        // The closure owns its copy of the centre and the promise but not the service, so the
        // answer still arrives if the service is gone by then.
        center->pendingRequests(
            [promise](std::vector<Platform::NotificationRequest> requests) { promise.resolve(remoteOnly(requests)); });
    });
    return future;
}

Platform::Future<std::vector<RemoteNotification>> RemoteNotificationServiceImpl::deliveredNotifications()
{
    auto [promise, future] = Platform::Future<std::vector<RemoteNotification>>::make();
    (*m_mainQueue)->async([center = *m_notificationCenter, promise = promise] {
        center->deliveredNotifications([promise](std::vector<Platform::DeliveredNotification> delivered) {
            // Delivered entries wrap the original request; unwrapping them lets both queries share
            // remoteOnly.
            std::vector<Platform::NotificationRequest> requests;
            requests.reserve(delivered.size());
            for (auto& shown : delivered)
                requests.push_back(std::move(shown.request));
            promise.resolve(remoteOnly(requests));
        });
    });
    return future;
}

void RemoteNotificationServiceImpl::removePendingNotification(const std::string& id)
{
    (*m_mainQueue)->async([center = *m_notificationCenter, id] { center->removePendingRequests({ id }); });
}

void RemoteNotificationServiceImpl::removeDeliveredNotification(const std::string& id)
{
    (*m_mainQueue)->async([center = *m_notificationCenter, id] { center->removeDeliveredNotifications({ id }); });
}

Platform::AsyncStream<NotificationWillPresentPayload<RemoteNotification>>
RemoteNotificationServiceImpl::willPresentNotifications(Filter filter)
{
    return makeWillPresentStream<RemoteNotification>(*m_notificationCenterDelegateProxy, RemoteNotification::fromRequest,
        std::move(filter));
}

Platform::AsyncStream<NotificationDidReceivePayload<RemoteNotification>>
RemoteNotificationServiceImpl::didReceiveNotifications(Filter filter)
{
    return makeDidReceiveStream<RemoteNotification>(*m_notificationCenterDelegateProxy, RemoteNotification::fromRequest,
        std::move(filter));
}

} // namespace TolvanNotifications
