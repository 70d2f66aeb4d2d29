/*
 * Turns the bytes of a desktop file into a DesktopEntry, and separately judges whether a text
 * could be an application id. Parsing gathers the first group's keys into a table, then picks the
 * name for the locale and fills the other fields from it. Bad UTF-8, a wrong or missing group
 * header or a missing name refuses the whole file; other absent keys just leave their fields empty
 * or false. The entry's id is not set here.
 */
#include "DesktopEntry.h"

#include <Platform/ApplicationResolver.h>

#include <QHash>
#include <QStringDecoder>
#include <QStringList>

namespace Platform {

namespace {

// Works in one pass from left to right, so in \\s the first two characters give one backslash and
// the s stays a letter. A lone backslash at the end is kept.
QString unescaped(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            result.append(u' ');
            break;
        case 'n':
            result.append(u'\n');
            break;
        case 't':
            result.append(u'\t');
            break;
        case 'r':
            result.append(u'\r');
            break;
        case '\\':
            result.append(u'\\');
            break;
        default:
            // Not an escape the format knows: kept as written.
            result.append(u'\\');
            result.append(value[i]);
        }
    }
    return result;
}

// The locale keys to try for a localized value, most specific first, as the
// desktop-entry format matches them: lang_COUNTRY, then lang.
QStringList localeKeys(const QLocale& locale)
{
    const QString full = locale.name(); // "de_DE", or "C"
    QStringList keys;
    if (full == u"C")
        return keys;
    keys.append(full);
    const qsizetype underscore = full.indexOf(u'_');
    if (underscore > 0)
        keys.append(full.left(underscore));
    return keys;
}

bool isComment(QStringView line) { return line.isEmpty() || line.startsWith(u'#'); }

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& bytes, const QLocale& locale)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: storing the result as a QString runs it, and only then does
    // hasError() mean anything.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;

    // Keys of the group, the first occurrence of each kept.
    QHash<QString, QString> values;
    bool inEntryGroup = false;
    const QStringList lines = text.split(u'\n');
    for (const QString& rawLine : lines) {
        // Trimming also removes the carriage return of files with CRLF line ends.
        const QStringView line = QStringView(rawLine).trimmed();
        if (isComment(line))
            continue;
        if (line.startsWith(u'[')) {
            // Only the first group is ours; the actions that may follow it
            // are not read at all.
            if (inEntryGroup)
                break;
            if (line != u"[Desktop Entry]")
                return std::nullopt;
            inEntryGroup = true;
            continue;
        }
        if (!inEntryGroup)
            return std::nullopt;
        const qsizetype equals = line.indexOf(u'=');
        // A line with no "=" (-1) or nothing before it (0) is skipped without refusing the file.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        // Only the first "=" splits, so later ones stay in the value. Trimming comes before
        // unescaping, so a leading space written as \s survives.
        if (!values.contains(key))
            values.insert(key, unescaped(line.mid(equals + 1).trimmed()));
    }

    QString name;
    // For de_DE this tries Name[de_DE], then Name[de]; an empty value counts as missing, and plain
    // Name comes last.
    for (const QString& localeKey : localeKeys(locale)) {
        name = values.value(QStringLiteral("Name[%1]").arg(localeKey));
        if (!name.isEmpty())
            break;
    }
    if (name.isEmpty())
        name = values.value(QStringLiteral("Name"));
    if (name.isEmpty())
        return std::nullopt;

    DesktopEntry entry;
    entry.name = name;
    entry.icon = values.value(QStringLiteral("Icon"));
    entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    // Empty parts are dropped, so "A;;B;" gives A and B.
    entry.categories = values.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    entry.type = values.value(QStringLiteral("Type"));
    // Only the exact word "true" counts; an absent key or "1" reads as false.
    entry.noDisplay = values.value(QStringLiteral("NoDisplay")) == u"true";
    entry.hidden = values.value(QStringLiteral("Hidden")) == u"true";
    return entry;
}

bool isPlausibleApplicationId(const QString& text)
{
    // The length is in UTF-16 units. Outer spaces are refused, not removed, so callers that accept
    // them trim first; inner spaces pass.
    if (text.isEmpty() || text.size() > ApplicationResolver::kMaxIdLength || text != text.trimmed())
        return false;
    for (const QChar c : text) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace Platform
