/*
 * Builds the sample notifications the tests share, from one without any optional field to one with
 * all of them. Ids, dates and contents are fixed, so repeated calls give equal values. critical()
 * and interval() start from minimal() and change the id and one further field. readFixture() loads
 * stored bytes from the fixture folder.
 */
#pragma once

#include <TolvanNotifications/LocalNotification.h>

#include <QByteArray>
#include <QFile>

#include <limits>
#include <string>

namespace TolvanNotifications::Fixtures {

// 2026-12-17 10:15:30.7 in Berlin.
inline constexpr double kBerlinMorning = 819'191'730.7;

inline Calendar berlin()
{
    return Calendar { "Gregorian", "Europe/Berlin", 2, 4 };
}

// No optional field: not even user info, as stored by an older writer or
// another program.
inline LocalNotification minimal()
{
    auto notification = LocalNotification::make({ .id = "3F2504E0-4F89-41D3-9A0C-0305E82C3301", .title = "Tea",
        .subtitle = "", .body = "Steeped", .trigger = LocalNotification::AfterTimeInterval { 300 } });
    // make() stores bytes even for empty user info, so the field has to be cleared by hand.
    notification.userInfoData.reset();
    return notification;
}

// Every optional field present; user info without dates, so its bytes are fixed.
inline LocalNotification full()
{
    // The badge is the largest unsigned 64-bit value, which a signed integer can't hold. The texts
    // contain quotes, a line break, angle brackets and an ampersand, characters that JSON or XML
    // must escape.
    auto notification = LocalNotification::make({ .id = "A5B3F1C2-0D4E-4F6A-8B9C-1D2E3F405162",
        .title = "Standup", .subtitle = "Room <4> & co", .body = "Bring the \"notes\"\nand coffee",
        .badge = std::numeric_limits<std::uint64_t>::max(),
        .sound = LocalNotification::Sound { LocalNotification::SystemSound::defaultSound },
        .trigger = LocalNotification::AtDate { Platform::Date { kBerlinMorning }, berlin() },
        .categoryId = "meeting",
        .userInfo = { { "count", 3 }, { "tags", Platform::PropertyListArray { "a", "b" } } } });
    return notification;
}

inline LocalNotification critical()
{
    auto notification = minimal();
    notification.id = "0B6F6E3C-2C1A-4E55-9D7B-5D7A9E1B2C3D";
    notification.sound = LocalNotification::Sound { LocalNotification::SystemSound::critical };
    return notification;
}

inline LocalNotification interval()
{
    auto notification = minimal();
    notification.id = "C0FFEE00-1234-4ABC-8DEF-001122334455";
    notification.trigger = LocalNotification::AfterTimeInterval { 0.25 };
    return notification;
}

// Returns an empty array when the file can't be opened, so a missing fixture shows up as a
// mismatch in the caller. Trimming removes white space at both ends, such as a final line break.
inline QByteArray readFixture(const std::string& name)
{
    QFile file(QStringLiteral(TOLVAN_NOTIFICATION_FIXTURES "/") + QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

} // namespace TolvanNotifications::Fixtures
