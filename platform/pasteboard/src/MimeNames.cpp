#include "MimeNames.h"

#include <array>

namespace Platform::MimeNames {

namespace {

constexpr std::array<QLatin1StringView, 35> kNonContentTargets {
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
    QLatin1StringView("FOREGROUND"),
    QLatin1StringView("BACKGROUND"),
    // ICCCM's information about the selection and its owner (xterm answers
    // most of them): its length, where it sits in the owner's document, and
    // the owner's machine, process, user and window. Offered again on
    // paste, they would describe this process as another program.
    QLatin1StringView("LENGTH"),
    QLatin1StringView("LIST_LENGTH"),
    QLatin1StringView("CHARACTER_POSITION"),
    QLatin1StringView("LINE_NUMBER"),
    QLatin1StringView("COLUMN_NUMBER"),
    QLatin1StringView("SPAN"),
    QLatin1StringView("FILE_NAME"),
    QLatin1StringView("HOST_NAME"),
    QLatin1StringView("HOSTNAME"),
    QLatin1StringView("IP_ADDRESS"),
    QLatin1StringView("DECNET_ADDRESS"),
    QLatin1StringView("OWNER_OS"),
    QLatin1StringView("USER"),
    QLatin1StringView("PROCESS"),
    QLatin1StringView("TASK"),
    QLatin1StringView("PROCEDURE"),
    QLatin1StringView("MODULE"),
    QLatin1StringView("CLASS"),
    QLatin1StringView("NAME"),
    QLatin1StringView("CLIENT_WINDOW"),
    // A pointer into the GTK program that copied, for its own pastes.
    QLatin1StringView("GTK_TEXT_BUFFER_CONTENTS"),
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
