#pragma once

#include <Platform/Pasteboard.h>
#include <Platform/PasteboardMimeMapping.h>
#include <Platform/SystemPasteboardItem.h>

#include <ostream>

// GoogleTest printers, so that a failed comparison shows types and bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace Platform {

inline void printBytes(const QByteArray& bytes, std::ostream* out)
{
    constexpr qsizetype kShown = 64;
    *out << '"' << bytes.left(kShown).toPercentEncoding(" /:;=.,#-_").toStdString() << '"';
    if (bytes.size() > kShown)
        *out << "...(" << bytes.size() << " bytes)";
}

inline void PrintTo(const SystemPasteboardItem& item, std::ostream* out)
{
    *out << '{';
    for (const QString& type : item.types()) {
        *out << ' ' << type.toStdString() << '=';
        if (const auto data = item.data(type))
            printBytes(*data, out);
        else
            *out << "(none)";
    }
    *out << " }";
}

inline void PrintTo(const MimeFormat& format, std::ostream* out)
{
    *out << format.name.toStdString() << '=';
    printBytes(format.data, out);
}

inline void PrintTo(const PasteboardTypeSource& source, std::ostream* out)
{
    *out << source.type.toStdString();
    if (source.data) {
        *out << '=';
        printBytes(*source.data, out);
    }
    if (!source.targets.isEmpty())
        *out << " from [" << source.targets.join(u", ").toStdString() << ']';
    if (source.isLatin1)
        *out << " latin1";
}

inline void PrintTo(const PasteboardReadPlan& plan, std::ostream* out)
{
    *out << '[';
    for (const auto& item : plan.items) {
        *out << " {";
        for (const PasteboardTypeSource& source : item) {
            *out << ' ';
            PrintTo(source, out);
            *out << ';';
        }
        *out << " }";
    }
    *out << " ]";
}

inline void PrintTo(const PasteboardListing& listing, std::ostream* out)
{
    *out << "listing #" << listing.readingId << " at " << listing.changeCount << ':';
    for (const QStringList& types : listing.itemTypes)
        *out << " [" << types.join(u", ").toStdString() << ']';
}

} // namespace Platform
