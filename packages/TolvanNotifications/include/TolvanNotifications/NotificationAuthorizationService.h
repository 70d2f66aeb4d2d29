#pragma once

#include <TolvanDI/Injected.h>

#include <Platform/Future.h>
#include <Platform/UserNotificationCenter.h>

#include <memory>

namespace TolvanNotifications {

enum class NotificationAuthorizationStatus { notDetermined, denied, authorized };

// The centre's raw status: 2, 3 and 4 are authorized, 1 denied, the rest notDetermined.
NotificationAuthorizationStatus authorizationStatusFromPlatform(int rawStatus);

class NotificationAuthorizationService {
public:
    virtual ~NotificationAuthorizationService() = default;
    // Never fails.
    virtual Platform::Future<NotificationAuthorizationStatus> authorizationStatus() = 0;
    // Succeeds when notifications may be shown at the end; otherwise fails
    // with NotificationError::accessDenied, whatever went wrong.
    virtual Platform::Future<void> requestAuthorization() = 0;
};

// Asks the centre; only an undecided status makes it ask the user (alert,
// sound and badge). Any thread; the centre is called on the main queue and
// the futures resolve there. Holds only its centre.
class NotificationAuthorizationServiceImpl final : public NotificationAuthorizationService {
public:
    NotificationAuthorizationServiceImpl();

    // NotificationAuthorizationService
    Platform::Future<NotificationAuthorizationStatus> authorizationStatus() override;
    Platform::Future<void> requestAuthorization() override;

private:
    TolvanDI::Injected<std::shared_ptr<Platform::UserNotificationCenter>> m_notificationCenter;
    TolvanDI::Injected<Platform::DispatchQueue*> m_mainQueue;
};

} // namespace TolvanNotifications
