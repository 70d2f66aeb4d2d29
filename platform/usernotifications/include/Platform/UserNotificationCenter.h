#pragma once

#include <Platform/Date.h>
#include <Platform/PropertyList.h>
#include <Platform/Result.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Platform {

// The authorisation states a centre reports, by raw value; values past the
// last are possible and mean nothing known.
enum class NotificationAuthorizationStatus : int { notDetermined = 0, denied = 1, authorized = 2, provisional = 3,
    ephemeral = 4 };

struct NotificationSettings {
    int authorizationStatus { 0 }; // a NotificationAuthorizationStatus raw value
};

// Raw option bits the centre understands.
namespace NotificationAuthorizationOption {
inline constexpr std::uint64_t badge = 1, sound = 2, alert = 4;
}
namespace NotificationActionOption {
inline constexpr std::uint64_t authenticationRequired = 1, destructive = 2, foreground = 4;
}
namespace NotificationPresentationOption {
inline constexpr std::uint64_t badge = 1, sound = 2, alert = 4, list = 8, banner = 16;
}

struct NotificationAction {
    std::string identifier;
    std::string title;
    std::uint64_t options { 0 };
    bool operator==(const NotificationAction&) const = default;
};

struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;
    std::vector<std::string> intentIdentifiers;
    std::uint64_t options { 0 };
    bool operator==(const NotificationCategory&) const = default;
};

enum class NotificationSound { defaultSound, defaultCritical };

struct NotificationContent {
    std::string title;
    std::string subtitle;
    std::string body;
    std::optional<std::uint64_t> badge;
    std::string categoryIdentifier;
    PropertyListDictionary userInfo;
    std::optional<NotificationSound> sound;
    bool operator==(const NotificationContent&) const = default;
};

// The date fields a calendar trigger matches (all six are always given here).
struct DateComponents {
    int year { 0 };
    int month { 0 };
    int day { 0 };
    int hour { 0 };
    int minute { 0 };
    int second { 0 };
    bool operator==(const DateComponents&) const = default;
};

struct TimeIntervalTrigger {
    double interval { 0 };
    bool repeats { false };
    bool operator==(const TimeIntervalTrigger&) const = default;
};
struct CalendarTrigger {
    DateComponents components;
    bool repeats { false };
    bool operator==(const CalendarTrigger&) const = default;
};
// Delivered by a push channel; none exists here, but stored or injected
// requests may carry it.
struct PushTrigger {
    bool operator==(const PushTrigger&) const = default;
};
using NotificationTrigger = std::variant<TimeIntervalTrigger, CalendarTrigger, PushTrigger>;

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
    std::optional<NotificationTrigger> trigger;
    bool operator==(const NotificationRequest&) const = default;
};

struct DeliveredNotification {
    NotificationRequest request;
    Date date;
    bool operator==(const DeliveredNotification&) const = default;
};

// The action id a response carries when the notification itself was opened.
inline const std::string kDefaultActionIdentifier = "default";

struct NotificationResponse {
    DeliveredNotification notification;
    std::string actionIdentifier;
};

class UserNotificationCenter;

// What a centre asks of its one delegate. Each operation is optional: the
// centre calls only those `respondsTo` names. The completions may be called
// on any thread.
class UserNotificationCenterDelegate {
public:
    enum class Operation { willPresent, didReceive, openSettings };

    virtual ~UserNotificationCenterDelegate() = default;
    virtual bool respondsTo(Operation operation) const = 0;

    // A notification arrives while one of our windows is active; the
    // completion gets the presentation option bits.
    virtual void willPresent(UserNotificationCenter&, const DeliveredNotification&,
        std::function<void(std::uint64_t options)> completion)
    {
        completion(0);
    }
    // The user opened the notification or picked an action.
    virtual void didReceive(UserNotificationCenter&, const NotificationResponse&, std::function<void()> completion)
    {
        completion();
    }
    virtual void openSettings(UserNotificationCenter&, const std::optional<DeliveredNotification>&) { }
};

// A notification centre: authorisation, categories, scheduled (pending) and
// shown (delivered) notifications, and one delegate. Every completion and
// delegate call comes on the main queue. Thread: main only. Failures arrive
// as the Error of a completion; a failed add adds nothing.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;

    virtual void notificationSettings(std::function<void(NotificationSettings)> completion) = 0;
    virtual void requestAuthorization(std::uint64_t options,
        std::function<void(Result<bool> granted)> completion) = 0;
    virtual void add(NotificationRequest request, std::function<void(Status)> completion) = 0;
    virtual void pendingRequests(std::function<void(std::vector<NotificationRequest>)> completion) = 0;
    virtual void deliveredNotifications(std::function<void(std::vector<DeliveredNotification>)> completion) = 0;
    virtual void removePendingRequests(const std::vector<std::string>& identifiers) = 0;
    virtual void removeDeliveredNotifications(const std::vector<std::string>& identifiers) = 0;
    // Replaces every category the centre held.
    virtual void setNotificationCategories(std::vector<NotificationCategory> categories) = 0;
    // The centre holds its delegate weakly; setting one replaces the last.
    virtual void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) = 0;
    virtual std::shared_ptr<UserNotificationCenterDelegate> delegate() const = 0;
};

} // namespace Platform
