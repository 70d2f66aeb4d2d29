#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Every Error this layer makes comes from here.
enum class UserNotificationsErrorCode { triggerCannotFire = 1 };
constexpr ErrorDomain errorDomainOf(UserNotificationsErrorCode) { return ErrorDomain::UserNotifications; }

inline Error makeUserNotificationsError(UserNotificationsErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
