#pragma once

#include <Platform/Result.h>

#include <string>

namespace TolvanNotifications {

// The package's one error: notifications may not (or cannot) be shown.
enum class NotificationError { accessDenied };

// Every Platform::Error the package makes comes from here.
enum class NotificationErrorCode { accessDenied = 1, encodingFailed = 2 };
constexpr Platform::ErrorDomain errorDomainOf(NotificationErrorCode) { return Platform::ErrorDomain::Notifications; }
Platform::Error makeNotificationError(NotificationErrorCode code, std::string message);

inline Platform::Error toError(NotificationError)
{
    return makeNotificationError(NotificationErrorCode::accessDenied, "accessDenied");
}
bool isAccessDenied(const Platform::Error& error);

} // namespace TolvanNotifications
