#pragma once

#include <Platform/AttributedString.h>
#include <Platform/KeyedArchiver.h>
#include <Platform/KeyedUnarchiver.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <vector>

namespace TolvanCore {

// Our own copy of one item of the clipboard: the types it offered, in the
// order they were added, and the bytes of each. It knows nothing of the
// store, the clipboard or the item kinds.
//
// `types` and `dataByType` are kept apart and never checked against each
// other: a type may be listed twice or listed without bytes; the typed readers
// look only at `dataByType`.
//
// Text goes to bytes as UTF-8; bytes that are not valid UTF-8 are no text.
// No reader reports an error: missing or unreadable bytes give an absent
// result. Reading HTML (under "public.html" or an RTF type) needs a
// QGuiApplication (fonts); without one it counts as unreadable. A plain value
// type with no thread of its own: used on the thread of whoever holds it.
class PasteboardItem {
public:
    static constexpr const char* kArchiveClassName = "TolvanCore.PasteboardItem";

    PasteboardItem() = default;

    // One type, "public.utf8-plain-text", holding the text.
    static PasteboardItem textItem(const QString& text);
    // The URL's text as "public.utf8-plain-text" and "public.url", then the
    // title as "public.url-name" when there is one.
    static PasteboardItem linkItem(const QUrl& url, const std::optional<QString>& title = std::nullopt);

    const QStringList& types() const { return m_types; }
    const QMap<QString, QByteArray>& dataByType() const { return m_dataByType; }

    // The first of "public.plain-text", "public.utf8-plain-text",
    // "public.text" and "public.url" that holds valid UTF-8, listed or not.
    std::optional<QString> string() const;
    // The bytes behind string(), shared rather than copied, so large text
    // can be measured without converting all of it.
    std::optional<QByteArray> plainTextBytes() const;
    // Bytes are stored under one of the RTF types ("com.apple.flat-rtfd",
    // "com.apple.rtfd", "public.rtf").
    bool hasRtf() const;
    // Bytes are stored under one of the types attributedString() reads
    // formatting from: the RTF types or "public.html".
    bool hasRichText() const;
    // The first RTF type that a reader accepts, tried as RTFD (never here),
    // as RTF and as a document of any kind; else "public.html" when the HTML
    // reader accepts it (it loads nothing the markup names); else the plain
    // text without attributes.
    std::optional<Platform::AttributedString> attributedString() const;
    // The plain text; else, for an item that offers its text only with its
    // formatting (RTF or HTML alone, as X11 programs can), that text.
    std::optional<QString> plainTextOrRichText() const;
    // The first of "public.png", "public.jpeg", "public.tiff" and
    // "com.apple.icns" whose bytes decode (by their content; ICNS has no
    // decoder here).
    std::optional<QImage> image() const;
    // "public.url" when it holds a valid URL of any kind; otherwise the plain
    // text, percent-encoded, when it makes a URL with a scheme and a host.
    std::optional<QUrl> url() const;
    // "public.file-url" as a URL.
    std::optional<QUrl> fileURL() const;
    // "public.url-name" as text.
    std::optional<QString> urlName() const;

    std::optional<QByteArray> data(const QString& type) const;
    // The same bytes: QByteArray is this platform's data object.
    std::optional<QByteArray> dataObject(const QString& type) const;
    std::optional<QString> string(const QString& type) const;

    // Lists the type at the end of `types` (again, if it is listed already)
    // and stores the bytes under it; absent bytes remove the stored ones.
    void setData(const std::optional<QByteArray>& data, const QString& type);
    void setString(const QString& text, const QString& type);
    // By the value's kind: bytes as they are; text, an attributed string's
    // text and a URL's encoded form as UTF-8; an image as PNG (listed without
    // bytes when it gives none). A value of any other kind changes nothing.
    void setValue(const QVariant& value, const QString& type);
    // Removes every listing of the type and its bytes.
    void removeType(const QString& type);

    // Archived as "types" (an array of text) and "data" (a map of bytes).
    void encode(Platform::KeyedArchiver& archiver) const;
    // Fails unless "types" is an array of text and "data" a map of bytes.
    static Platform::Result<PasteboardItem> decode(const Platform::KeyedUnarchiver& unarchiver);

    // The content archive of a list of items: the root is an array of them.
    // Fails only past the archive's limits (see Platform::ArchiveLimits).
    static Platform::Result<QByteArray> archiveList(const std::vector<PasteboardItem>& items);
    // The items of a content archive, in order. Anything unreadable (not an
    // archive, another root, an element of another class, a malformed item)
    // reads as the empty list.
    static std::vector<PasteboardItem> unarchiveList(const QByteArray& data);

    bool operator==(const PasteboardItem&) const = default;

private:
    QStringList m_types;
    QMap<QString, QByteArray> m_dataByType;
};

} // namespace TolvanCore
