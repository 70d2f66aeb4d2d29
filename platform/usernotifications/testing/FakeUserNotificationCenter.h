#pragma once

#include <Platform/DispatchQueue.h>
#include <Platform/UserNotificationCenter.h>

#include <deque>

namespace Platform {

// An in-memory centre for unit tests. Answers are scripted: by default each
// completion is posted to the given queue at once; with `holdAnswers` they
// wait until `releaseAnswers`. Calls are recorded; `present` and `respond`
// play the centre's delegate callbacks. Main thread only.
class FakeUserNotificationCenter final : public UserNotificationCenter {
public:
    explicit FakeUserNotificationCenter(DispatchQueue& queue);

    // Script.
    int authorizationStatus { static_cast<int>(NotificationAuthorizationStatus::authorized) };
    Result<bool> authorizationAnswer { true };
    Status addAnswer;
    // Granting moves the status to authorized, as a user's yes does.
    bool grantingAuthorizes { true };
    void holdAnswers() { m_holding = true; }
    void releaseAnswers();

    // What the centre holds and was told.
    std::vector<NotificationRequest> pending;
    std::vector<DeliveredNotification> delivered;
    std::vector<NotificationCategory> categories;
    std::vector<std::uint64_t> authorizationRequests;
    std::vector<NotificationRequest> addCalls;
    std::vector<std::vector<std::string>> removedPending;
    std::vector<std::vector<std::string>> removedDelivered;
    int categoryCalls { 0 };
    int settingsCalls { 0 };

    // Plays a callback to the delegate, if it responds; answers land in the
    // given callbacks (not called when the delegate does not respond).
    bool present(const DeliveredNotification& notification, std::function<void(std::uint64_t)> answer);
    bool respond(const NotificationResponse& response, std::function<void()> answer);

    // UserNotificationCenter
    void notificationSettings(std::function<void(NotificationSettings)> completion) override;
    void requestAuthorization(std::uint64_t options, std::function<void(Result<bool>)> completion) override;
    void add(NotificationRequest request, std::function<void(Status)> completion) override;
    void pendingRequests(std::function<void(std::vector<NotificationRequest>)> completion) override;
    void deliveredNotifications(std::function<void(std::vector<DeliveredNotification>)> completion) override;
    void removePendingRequests(const std::vector<std::string>& identifiers) override;
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;
    void setNotificationCategories(std::vector<NotificationCategory> newCategories) override;
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) override;
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const override;

private:
    void answer(std::function<void()> action);

    DispatchQueue& m_queue;
    bool m_holding { false };
    std::deque<std::function<void()>> m_held;
    std::weak_ptr<UserNotificationCenterDelegate> m_delegate;
};

} // namespace Platform
