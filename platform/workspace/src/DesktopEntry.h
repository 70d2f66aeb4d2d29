#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// The keys of a desktop file's [Desktop Entry] group that identify an
// application and say whether it is listed. Nothing else is read: above all
// not Exec.
struct DesktopEntry {
    QString id; // the desktop-file id, set by whoever found the file
    QString name; // Name in the asked language, else plain Name
    QString icon; // Icon, empty when absent
    QString startupWMClass; // StartupWMClass, empty when absent
    QStringList categories; // Categories, split at ";", empty parts dropped
    QString type; // Type: "Application", "Link", "Directory"; empty when absent
    bool noDisplay { false }; // NoDisplay=true: kept out of menus and lists
    bool hidden { false }; // Hidden=true: the entry counts as deleted

    bool operator==(const DesktopEntry&) const = default;
};

// Reads the [Desktop Entry] group of a desktop file's bytes. Nothing when the
// bytes are not UTF-8, when something other than blank lines and comments
// comes before the group, or when the group has no Name. Lines of the group
// that are not `key=value` are passed over; the first value of a repeated key
// counts. Values have their \s, \n, \t, \r and \\ escapes decoded.
std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& bytes, const QLocale& locale);

// Whether the text could be an application's id, as a window's hints or a
// desktop file's name give it: not empty, no blank around it, no "/" or
// control character, at most ApplicationResolver::kMaxIdLength characters.
// Ids are compared with what windows say and are shown and logged, so one
// of either source that is none of these is not taken.
bool isPlausibleApplicationId(const QString& text);

} // namespace Platform
