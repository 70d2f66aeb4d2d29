#pragma once

#include <TolvanNotifications/Calendar.h>

#include <Platform/Date.h>
#include <Platform/PropertyList.h>
#include <Platform/Result.h>

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace TolvanNotifications {

// Why stored JSON could not be read: the kind, the keys from the root to the
// offending value (for a missing key, the key itself ends the path) and a
// sentence for the log.
struct DecodingError {
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted };
    Kind kind;
    std::vector<std::string> codingPath;
    std::string description;

    bool operator==(const DecodingError&) const = default;
};

enum class NotificationSystemSound { defaultSound, critical };
struct NotificationSound {
    NotificationSystemSound system { NotificationSystemSound::defaultSound };
    bool operator==(const NotificationSound&) const = default;
};

// Fires once, this many seconds after it was scheduled.
struct NotificationIntervalTrigger {
    double seconds { 0 };
    bool operator==(const NotificationIntervalTrigger&) const = default;
};
// Fires once, when the year ... second of `date` in `calendar` come round.
struct NotificationDateTrigger {
    Platform::Date date;
    Calendar calendar;
    bool operator==(const NotificationDateTrigger&) const = default;
};

// One notification Tolvan schedules for itself. A plain value; its identity
// is `id`. It travels whole as JSON inside the request it becomes, so the JSON
// below is a stored format.
struct LocalNotification {
    using SystemSound = NotificationSystemSound;
    using Sound = NotificationSound;
    using AfterTimeInterval = NotificationIntervalTrigger;
    using AtDate = NotificationDateTrigger;
    using Trigger = std::variant<AfterTimeInterval, AtDate>;

    std::string id;
    std::string title;
    std::string subtitle;
    std::string body;
    std::optional<std::uint64_t> badge;
    std::optional<Sound> sound;
    Trigger trigger;
    std::optional<std::string> categoryId;
    // The caller's dictionary as a binary property list. Absent only when the
    // dictionary could not be serialised, which for PropertyList means a date
    // the format cannot hold (before about 1933 or after about 2069); the
    // notification is made all the same and `userInfo()` then reads empty.
    std::optional<QByteArray> userInfoData;

    bool operator==(const LocalNotification&) const = default;

    struct Fields {
        std::optional<std::string> id {};
        std::string title {};
        std::string subtitle {};
        std::string body {};
        std::optional<std::uint64_t> badge {};
        std::optional<Sound> sound {};
        Trigger trigger {};
        std::optional<std::string> categoryId {};
        Platform::PropertyListDictionary userInfo {};
    };
    // An absent id becomes a new upper-case UUID.
    static LocalNotification make(Fields fields);

    // The user info read back; empty when absent, unreadable or not a dictionary.
    Platform::PropertyListDictionary userInfo() const;

    // The compact JSON form. Fails (nothing written) when an interval or date
    // is not finite, or a text field is not UTF-8.
    Platform::Result<QByteArray> json() const;

    struct Decoded;
    static Decoded fromJson(const QByteArray& bytes);
};

// The outcome of reading stored JSON: a notification or why not.
struct LocalNotification::Decoded {
    std::variant<LocalNotification, DecodingError> outcome;

    bool hasValue() const { return outcome.index() == 0; }
    const LocalNotification& value() const { return std::get<0>(outcome); }
    LocalNotification& value() { return std::get<0>(outcome); }
    const DecodingError& error() const { return std::get<1>(outcome); }
};

} // namespace TolvanNotifications
