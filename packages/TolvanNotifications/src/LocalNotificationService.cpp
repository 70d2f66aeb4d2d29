/*
 * Turns notifications into requests for the notification centre and recovers them from the
 * requests it hands back. makeNotificationRequest() stores the whole notification as JSON in the
 * request's user info and decodeLocalNotification() reads it from there, so the listings leave out
 * requests without it. schedule() builds the request, asks for authorization and then adds it,
 * going on only while each step succeeds. The centre is queried and changed on the main queue, and
 * results come back through futures and streams.
 */
#include <TolvanNotifications/DIRegistrations.h>
#include <TolvanNotifications/LocalNotificationService.h>
#include <TolvanNotifications/NotificationAuthorizationService.h>
#include <TolvanNotifications/UserNotificationCenterDelegateProxy.h>

namespace TolvanNotifications {

std::optional<LocalNotification> decodeLocalNotification(const Platform::NotificationRequest& request)
{
    // A push could carry the same key in its payload, so the trigger is checked before the user
    // info is looked at.
    if (request.trigger && std::holds_alternative<Platform::PushTrigger>(*request.trigger))
        return std::nullopt;
    const auto found = request.content.userInfo.find(kLocalNotificationKey);
    if (found == request.content.userInfo.end())
        return std::nullopt;
    const auto* bytes = found->second.get<QByteArray>();
    if (!bytes)
        return std::nullopt;
    // Data that does not decode is treated like a foreign request: the result is empty and the
    // DecodingError is dropped.
    auto decoded = LocalNotification::fromJson(*bytes);
    if (!decoded.hasValue())
        return std::nullopt;
    return std::move(decoded.value());
}

Platform::Result<Platform::NotificationRequest> makeNotificationRequest(const LocalNotification& notification)
{
    auto json = notification.json();
    if (json.isError())
        return json.error();
    Platform::NotificationContent content;
    content.title = notification.title;
    content.subtitle = notification.subtitle;
    content.body = notification.body;
    content.badge = notification.badge;
    // A notification without a category and one with an empty categoryId look the same in the
    // request; only the stored JSON keeps them apart.
    content.categoryIdentifier = notification.categoryId.value_or("");
    // This copy is what decodeLocalNotification() returns later, so it must hold everything the
    // request itself loses. A date of 0.5 in a Gregorian UTC calendar triggers at 2001-01-01
    // 00:00:00, while the JSON still says 0.5 and names the calendar.
    content.userInfo.insert_or_assign(kLocalNotificationKey, Platform::PropertyList(std::move(json.value())));
    if (notification.sound)
        content.sound = notification.sound->system == LocalNotification::SystemSound::critical
            ? Platform::NotificationSound::defaultCritical
            : Platform::NotificationSound::defaultSound;
    Platform::NotificationTrigger trigger;
    if (const auto* interval = std::get_if<LocalNotification::AfterTimeInterval>(&notification.trigger))
        trigger = Platform::TimeIntervalTrigger { interval->seconds, false };
    else {
        const auto& date = std::get<LocalNotification::AtDate>(notification.trigger);
        // Exactly the six fields: the fraction of a second, the zone and the
        // calendar stay behind.
        trigger = Platform::CalendarTrigger { date.calendar.components(date.date), false };
    }
    // The notification's id serves as the request identifier, which is what lets the two remove
    // methods find the request by that id.
    return Platform::NotificationRequest { notification.id, std::move(content), std::move(trigger) };
}

LocalNotificationServiceImpl::LocalNotificationServiceImpl()
    : m_notificationCenter(notificationCenter)
    , m_notificationCenterDelegateProxy(notificationCenterDelegateProxy)
    , m_notificationAuthorizationService(notificationAuthorizationService)
    , m_mainQueue(notificationMainQueue)
{
}

Platform::Future<std::string> LocalNotificationServiceImpl::schedule(const LocalNotification& notification)
{
    // A notification that cannot be stored is refused before anything is
    // asked or added: added, it would be a request no listing ever sees.
    auto request = makeNotificationRequest(notification);
    if (request.isError())
        return Platform::Future<std::string>::ready(request.error());
    // The continuation holds the centre itself and not this service, so it can still run after the
    // service object is gone. The request is moved in for the same reason: the caller's
    // notification need not outlive the call.
    auto center = *m_notificationCenter;
    return (*m_notificationAuthorizationService)
        ->requestAuthorization()
        .flatMap(**m_mainQueue,
            [center, request = std::move(request.value())](Platform::Status authorized) -> Platform::Future<std::string> {
                // A refusal ends the chain here with the authorization error, and nothing is
                // added.
                if (authorized.isError())
                    return Platform::Future<std::string>::ready(authorized.error());
                auto [promise, future] = Platform::Future<std::string>::make();
                // The future resolves only once the centre reports on the add: with its error, or
                // with the id, which is the generated one if the caller gave none to make().
                center->add(request, [promise = promise, id = request.identifier](Platform::Status added) {
                    if (added.isError())
                        promise.resolve(added.error());
                    else
                        promise.resolve(id);
                });
                return future;
            });
}

// The captures are evaluated on the calling thread and only the query runs on the main queue. The
// block holds the centre and the promise by value, so it does not depend on this object.
Platform::Future<std::vector<LocalNotification>> LocalNotificationServiceImpl::pendingNotifications()
{
    auto [promise, future] = Platform::Future<std::vector<LocalNotification>>::make();
    (*m_mainQueue)->async([center = *m_notificationCenter, promise = promise] {
        center->pendingRequests([promise](std::vector<Platform::NotificationRequest> requests) {
            std::vector<LocalNotification> notifications;
            notifications.reserve(requests.size());
            for (const auto& request : requests) {
                // Requests that do not decode are skipped, so the result may be shorter than the
                // centre's list, and even empty, without being an error.
                if (auto notification = decodeLocalNotification(request))
                    notifications.push_back(std::move(*notification));
            }
            promise.resolve(std::move(notifications));
        });
    });
    return future;
}

Platform::Future<std::vector<LocalNotification>> LocalNotificationServiceImpl::deliveredNotifications()
{
    auto [promise, future] = Platform::Future<std::vector<LocalNotification>>::make();
    (*m_mainQueue)->async([center = *m_notificationCenter, promise = promise] {
        // The centre wraps each delivered request in a record of its own, so the decoding starts
        // from shown.request.
        center->deliveredNotifications([promise](std::vector<Platform::DeliveredNotification> delivered) {
            std::vector<LocalNotification> notifications;
            for (const auto& shown : delivered) {
                if (auto notification = decodeLocalNotification(shown.request))
                    notifications.push_back(std::move(*notification));
            }
            promise.resolve(std::move(notifications));
        });
    });
    return future;
}

// Returns before the removal has happened and reports no outcome. The id is copied into the block
// because the caller's string may be gone when it runs.
void LocalNotificationServiceImpl::removePendingNotification(const std::string& id)
{
    (*m_mainQueue)->async([center = *m_notificationCenter, id] { center->removePendingRequests({ id }); });
}

void LocalNotificationServiceImpl::removeDeliveredNotification(const std::string& id)
{
    (*m_mainQueue)->async([center = *m_notificationCenter, id] { center->removeDeliveredNotifications({ id }); });
}

Platform::AsyncStream<NotificationWillPresentPayload<LocalNotification>>
LocalNotificationServiceImpl::willPresentNotifications(const std::string& id)
{
    // Two filters apply: the decoder rejects what is not a local notification, and the predicate
    // keeps only this id. The predicate owns its copy of the id, as the stream can outlive this
    // call.
    return makeWillPresentStream<LocalNotification>(*m_notificationCenterDelegateProxy, decodeLocalNotification,
        [id](const LocalNotification& notification) { return notification.id == id; });
}

Platform::AsyncStream<NotificationDidReceivePayload<LocalNotification>>
LocalNotificationServiceImpl::didReceiveNotifications(const std::string& id)
{
    return makeDidReceiveStream<LocalNotification>(*m_notificationCenterDelegateProxy, decodeLocalNotification,
        [id](const LocalNotification& notification) { return notification.id == id; });
}

} // namespace TolvanNotifications
