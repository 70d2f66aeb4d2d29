/*
 * Extracts item identifiers, one URI per line, from a drag that began in this process and carries
 * the item type. Parsing is all or nothing: a single bad line rejects the whole payload, so a
 * caller gets the full list in its order or none.
 */
#include <TolvanApp/Tabs/ItemIdentifierDrop.h>

#include <TolvanCore/PasteboardType.h>

#include <QDropEvent>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace Tolvan {

namespace {

// Far more than any URI of our store needs.
constexpr qsizetype kMaxLineLength = 2048;

bool isPrintableAsciiWithoutSpaces(const QByteArray& line)
{
    // Control characters fail too, so a line ending in a carriage return is refused.
    return std::all_of(line.begin(), line.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

} // namespace

std::optional<QStringList> parseItemIdentifiers(const QByteArray& payload)
{
    // Allows each line its longest length plus a newline, 2049 bytes, and turns away larger
    // payloads before they are decoded or split.
    if (payload.isEmpty() || payload.size() > kMaxDroppedItems * (kMaxLineLength + 1))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder(payload));
    if (decoder.hasError())
        return std::nullopt;

    QByteArray body = payload;
    // One closing newline is accepted. A second one leaves an empty last line, which the loop
    // rejects.
    if (body.endsWith('\n'))
        body.chop(1);
    const QList<QByteArray> lines = body.split('\n');
    if (lines.size() > kMaxDroppedItems)
        return std::nullopt;
    QStringList identifiers;
    for (const QByteArray& line : lines) {
        if (line.isEmpty() || line.size() > kMaxLineLength || !isPrintableAsciiWithoutSpaces(line))
            return std::nullopt;
        // Latin-1 loses nothing here, as the line is known to be plain ASCII.
        const QString text = QString::fromLatin1(line);
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative() || url.host().isEmpty())
            return std::nullopt;
        identifiers.append(text);
    }
    return identifiers;
}

bool isOwnItemDrag(const QDropEvent& event)
{
    // Qt names the source object only for a drag that began in this process.
    const QMimeData* data = event.mimeData();
    return event.source() && data && data->hasFormat(TolvanCore::PasteboardType::itemID());
}

std::optional<QStringList> droppedItemIdentifiers(const QDropEvent& event)
{
    if (!isOwnItemDrag(event))
        return std::nullopt;
    return parseItemIdentifiers(event.mimeData()->data(TolvanCore::PasteboardType::itemID()));
}

} // namespace Tolvan
