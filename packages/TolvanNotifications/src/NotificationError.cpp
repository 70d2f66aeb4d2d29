/*
 * Builds platform errors from notification codes and recognises access denied by comparing with
 * the error converted from the enum.
 */
#include <TolvanNotifications/NotificationError.h>

namespace TolvanNotifications {

Platform::Error makeNotificationError(NotificationErrorCode code, std::string message)
{
    return Platform::Error { code, std::move(message) };
}

bool isAccessDenied(const Platform::Error& error)
{
    return error == toError(NotificationError::accessDenied);
}

} // namespace TolvanNotifications
