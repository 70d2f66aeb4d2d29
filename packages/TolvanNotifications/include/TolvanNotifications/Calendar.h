#pragma once

#include <Platform/Date.h>
#include <Platform/UserNotificationCenter.h>

#include <optional>
#include <string>

namespace TolvanNotifications {

using DateComponents = Platform::DateComponents;

// How a date trigger reckons its moment: a calendar system (a QCalendar
// system name such as "Gregorian"), an IANA time zone, the first weekday
// (1 = Sunday ... 7 = Saturday) and the minimum days of a first week. A plain
// value; two calendars are equal when all four fields are.
struct Calendar {
    std::string identifier;
    std::string timeZone;
    int firstWeekday { 1 };
    int minimumDaysInFirstWeek { 1 };

    bool operator==(const Calendar&) const = default;

    // The user's calendar: the default calendar system, the system zone and
    // the locale's first weekday.
    static Calendar current();

    // Why the calendar cannot be used (an unknown system or zone, a weekday
    // or first-week count outside 1...7), or nothing when it can.
    std::optional<std::string> problem() const;

    // The date's components in this calendar and zone; a calendar with a
    // problem reckons in the Gregorian calendar and UTC.
    DateComponents components(Platform::Date date) const;
};

} // namespace TolvanNotifications
