#include "MimeNames.h"

#include <array>

namespace Platform::MimeNames {

namespace {

constexpr std::array<QLatin1StringView, 13> kNonContentTargets {
    QLatin1StringView("TARGETS"),
    QLatin1StringView("TIMESTAMP"),
    QLatin1StringView("MULTIPLE"),
    QLatin1StringView("SAVE_TARGETS"),
    // Asking for these makes the owner act on its content.
    QLatin1StringView("DELETE"),
    QLatin1StringView("INSERT_SELECTION"),
    QLatin1StringView("INSERT_PROPERTY"),
    // Ids of server resources, meaningless once copied.
    QLatin1StringView("PIXMAP"),
    QLatin1StringView("BITMAP"),
    QLatin1StringView("DRAWABLE"),
    QLatin1StringView("COLORMAP"),
    QLatin1StringView("LENGTH"),
    // Qt offers it beside the real image formats.
    QLatin1StringView("application/x-qt-image"),
};

constexpr qsizetype kMaxTargetNameLength = 1024;

} // namespace

QString normalizedMime(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar character : name) {
        if (character != u' ' && character != u'\t')
            result.append(character.toLower());
    }
    return result;
}

bool isNonContentTarget(const QString& name)
{
    for (const QLatin1StringView target : kNonContentTargets) {
        if (name == target)
            return true;
    }
    return false;
}

bool isValidTargetName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxTargetNameLength)
        return false;
    for (const QChar character : name) {
        if (character.unicode() < 0x20 || character.unicode() > 0x7e)
            return false;
    }
    return name.front() != u' ' && name.back() != u' ';
}

} // namespace Platform::MimeNames
