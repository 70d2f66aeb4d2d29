/*
 * Reads the notification permission and asks the user for it when it is still undecided.
 * authorizationStatus() fetches the centre's settings on the main queue and reduces the raw status
 * to three values; requestAuthorization() builds on it and puts a request to the centre only for
 * the undecided one. Callers get either success or accessDenied.
 */
#include <TolvanNotifications/DIRegistrations.h>
#include <TolvanNotifications/NotificationAuthorizationService.h>
#include <TolvanNotifications/NotificationError.h>

namespace TolvanNotifications {

NotificationAuthorizationStatus authorizationStatusFromPlatform(int rawStatus)
{
    switch (rawStatus) {
    case 1: return NotificationAuthorizationStatus::denied;
    case 2:
    case 3:
    case 4: return NotificationAuthorizationStatus::authorized;
    // An unknown number counts as not determined, so a value of 5 leads requestAuthorization() to
    // ask the centre rather than refuse.
    default: return NotificationAuthorizationStatus::notDetermined;
    }
}

NotificationAuthorizationServiceImpl::NotificationAuthorizationServiceImpl()
    : m_notificationCenter(notificationCenter)
    , m_mainQueue(notificationMainQueue)
{
}

Platform::Future<NotificationAuthorizationStatus> NotificationAuthorizationServiceImpl::authorizationStatus()
{
    auto [promise, future] = Platform::Future<NotificationAuthorizationStatus>::make();
    (*m_mainQueue)->async([center = *m_notificationCenter, promise = promise] {
        center->notificationSettings([promise](Platform::NotificationSettings settings) {
            promise.resolve(authorizationStatusFromPlatform(settings.authorizationStatus));
        });
    });
    return future;
}

Platform::Future<void> NotificationAuthorizationServiceImpl::requestAuthorization()
{
    Platform::DispatchQueue& mainQueue = **m_mainQueue;
    auto center = *m_notificationCenter;
    // The continuation captures the centre and not this object, which may be gone by the time the
    // status arrives.
    return authorizationStatus().flatMap(mainQueue,
        [center](Platform::Result<NotificationAuthorizationStatus> status) -> Platform::Future<void> {
            // authorizationStatus() resolves its promise with a status and with no error, which is
            // why value() is read without a check. An error path added there would need a check
            // here.
            if (status.value() == NotificationAuthorizationStatus::authorized)
                return Platform::Future<void>::ready({});
            // Ends without asking the centre again, since a denial has already been recorded.
            if (status.value() == NotificationAuthorizationStatus::denied)
                return Platform::Future<void>::ready(toError(NotificationError::accessDenied));
            auto [promise, future] = Platform::Future<void>::make();
            const auto options = Platform::NotificationAuthorizationOption::alert
                | Platform::NotificationAuthorizationOption::sound | Platform::NotificationAuthorizationOption::badge;
            center->requestAuthorization(options, [promise = promise](Platform::Result<bool> granted) {
                // The centre's own error is not passed on: every failure
                // means the same to callers, nothing can be shown.
                if (granted.hasValue() && granted.value())
                    promise.resolve({});
                else
                    promise.resolve(toError(NotificationError::accessDenied));
            });
            return future;
        });
}

} // namespace TolvanNotifications
