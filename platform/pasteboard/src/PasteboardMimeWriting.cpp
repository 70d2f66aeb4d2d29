#include <Platform/PasteboardMimeMapping.h>

#include "MimeNames.h"

#include <QSet>

namespace Platform {

using namespace MimeNames;

namespace {

// The formats in the order they are first given, each once; the first bytes
// given for a format win.
class FormatList {
public:
    void add(const QString& name, const QByteArray& data)
    {
        if (!isValidTargetName(name) || isNonContentTarget(name))
            return;
        const QString key = normalizedMime(name);
        if (m_keys.contains(key))
            return;
        m_keys.insert(key);
        m_formats.push_back({ name, data });
    }

    bool contains(QLatin1StringView name) const { return m_keys.contains(normalizedMime(name)); }

    void insertAfter(QLatin1StringView anchor, const QString& name, const QByteArray& data)
    {
        const QString anchorKey = normalizedMime(anchor);
        const auto position = std::find_if(m_formats.begin(), m_formats.end(),
            [&](const MimeFormat& format) { return normalizedMime(format.name) == anchorKey; });
        m_keys.insert(normalizedMime(name));
        m_formats.insert(position == m_formats.end() ? position : std::next(position), { name, data });
    }

    std::vector<MimeFormat> take() { return std::move(m_formats); }

private:
    std::vector<MimeFormat> m_formats;
    QSet<QString> m_keys;
};

// A URI taken from an item goes onto a line of its own in the URI list, so
// one that would break the line, or is empty, is left out.
std::optional<QString> uriOfItem(const SystemPasteboardItem& item, QLatin1StringView type)
{
    const std::optional<QByteArray> bytes = item.data(type);
    if (!bytes)
        return std::nullopt;
    const QString uri = QString::fromUtf8(*bytes).trimmed();
    if (uri.isEmpty() || uri.contains(u'\n') || uri.contains(u'\r'))
        return std::nullopt;
    return uri;
}

// The bytes of text/plain, which Qt also answers UTF8_STRING, STRING and
// TEXT from: the UTF-8 text of the first item that has one, else the first
// plain text. A plain text kept beside UTF-8 text may be an ASCII rendering
// of it (GTK's, with \uXXXX escapes) and never stands for it.
std::optional<QByteArray> plainTextBytes(const std::vector<SystemPasteboardItem>& items)
{
    for (const QLatin1StringView type : { kUtf8PlainTextType, kPlainTextType, kTextType }) {
        for (const SystemPasteboardItem& item : items) {
            if (std::optional<QByteArray> bytes = item.data(type))
                return bytes;
        }
    }
    return std::nullopt;
}

QByteArray uriList(const QStringList& uris)
{
    QByteArray list;
    for (const QString& uri : uris)
        list += uri.toUtf8() + "\r\n";
    return list;
}

} // namespace

std::vector<MimeFormat> mimeFormatsForItems(const std::vector<SystemPasteboardItem>& items)
{
    QStringList uris;
    QStringList fileUris;
    for (const SystemPasteboardItem& item : items) {
        if (const auto fileUri = uriOfItem(item, kFileUrlType)) {
            uris.append(*fileUri);
            fileUris.append(*fileUri);
        } else if (const auto uri = uriOfItem(item, kUrlType)) {
            uris.append(*uri);
        }
    }

    struct Row {
        QLatin1StringView type;
        QLatin1StringView mime;
    };
    static constexpr Row kTable[] = {
        { kUtf8PlainTextType, kUtf8PlainTextMime },
        { kUtf16PlainTextType, kUtf16PlainTextMime },
        { kRtfType, kRtfMime },
        { kHtmlType, kHtmlMime },
        { kPngType, kPngMime },
        { kJpegType, kJpegMime },
        { kTiffType, kTiffMime },
    };

    const std::optional<QByteArray> plainText = plainTextBytes(items);
    FormatList formats;
    for (const SystemPasteboardItem& item : items) {
        for (const QString& type : item.types()) {
            const std::optional<QByteArray> data = item.data(type);
            if (!data)
                continue;
            const auto row = std::find_if(std::begin(kTable), std::end(kTable), [&](const Row& candidate) { return type == candidate.type; });
            if (row != std::end(kTable)) {
                formats.add(row->mime, *data);
            } else if (type == kPlainTextType || type == kTextType) {
                formats.add(kPlainTextMime, *plainText);
            } else if (type == kFileUrlType || type == kUrlType) {
                if (!uris.isEmpty())
                    formats.add(kUriListMime, uriList(uris));
                if (!fileUris.isEmpty())
                    formats.add(kGnomeCopiedFilesMime, "copy\n" + fileUris.join(u'\n').toUtf8());
            } else if (type == kUrlNameType) {
                continue;
            } else if (type == kConcealedType) {
                formats.add(kPasswordHintMime, QByteArray(kPasswordHintSecret.data(), kPasswordHintSecret.size()));
            } else {
                formats.add(type, *data);
            }
        }
    }

    if (!formats.contains(kPlainTextMime) && formats.contains(kUtf8PlainTextMime))
        formats.insertAfter(kUtf8PlainTextMime, kPlainTextMime, *plainText);
    return formats.take();
}

} // namespace Platform
