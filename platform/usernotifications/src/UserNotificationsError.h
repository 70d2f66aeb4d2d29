#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Every Error this layer makes comes from here.
enum class UserNotificationsErrorCode { triggerCannotFire = 1 };

inline Error makeUserNotificationsError(UserNotificationsErrorCode code, std::string message)
{
    return Error { static_cast<int>(code), std::move(message) };
}

} // namespace Platform
