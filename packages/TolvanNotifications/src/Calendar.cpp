/*
 * Reads a calendar's settings from the system, checks them, and breaks an instant down into year,
 * month, day, hour, minute and second. components() runs problem() first and picks its calendar
 * system and zone by the answer, so it gives a result for invalid settings too. The two week
 * settings are range-checked but play no part in the breakdown.
 */
#include <TolvanNotifications/Calendar.h>

#include <QCalendar>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace TolvanNotifications {

Calendar Calendar::current()
{
    // Qt numbers weekdays from Monday = 1; the stored form counts from Sunday = 1.
    const int qtFirstDay = QLocale::system().firstDayOfWeek();
    // A machine whose zone Qt cannot name (no /etc/localtime link) reckons in UTC.
    QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!QTimeZone::isTimeZoneIdAvailable(zone))
        zone = "UTC";
    // The remainder moves Sunday to the front: Sunday 7 gives 7 % 7 + 1 = 1, Monday 1 gives 2,
    // Saturday 6 gives 7.
    return Calendar { QCalendar().name().toStdString(), zone.toStdString(), qtFirstDay % 7 + 1, 1 };
}

std::optional<std::string> Calendar::problem() const
{
    if (!QCalendar(QString::fromStdString(identifier)).isValid())
        return "Unknown calendar system.";
    if (!QTimeZone::isTimeZoneIdAvailable(QByteArray::fromStdString(timeZone)))
        return "Unknown time zone.";
    if (firstWeekday < 1 || firstWeekday > 7)
        return "First weekday outside 1...7.";
    if (minimumDaysInFirstWeek < 1 || minimumDaysInFirstWeek > 7)
        return "Minimum days in first week outside 1...7.";
    return std::nullopt;
}

DateComponents Calendar::components(Platform::Date date) const
{
    // One problem drops both settings together, so a bad firstWeekday alone also means the default
    // Gregorian calendar in UTC.
    const bool usable = !problem();
    const QCalendar calendar = usable ? QCalendar(QString::fromStdString(identifier)) : QCalendar();
    const QTimeZone zone = usable ? QTimeZone(QByteArray::fromStdString(timeZone)) : QTimeZone::utc();
    // Rounds down before the cast, which by itself goes toward zero: -0.5 belongs to second -1,
    // not to second 0.
    const auto seconds = static_cast<qint64>(std::floor(date.secondsSinceReferenceDate + Platform::Date::kUnixOffset));
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, zone);
    const QDate day = moment.date();
    const QTime time = moment.time();
    return DateComponents { day.year(calendar), day.month(calendar), day.day(calendar), time.hour(), time.minute(),
        time.second() };
}

} // namespace TolvanNotifications
