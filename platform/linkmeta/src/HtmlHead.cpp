#include "HtmlHead.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace Platform {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<'; }

// Case-insensitive search for an ASCII needle that starts with a character
// without case ('<'); -1 when absent.
qsizetype findInsensitive(const QByteArray& haystack, QByteArrayView needle, qsizetype from)
{
    const qsizetype last = haystack.size() - needle.size();
    qsizetype at = haystack.indexOf(needle.front(), std::max<qsizetype>(from, 0));
    while (at >= 0 && at <= last) {
        if (QByteArrayView(haystack).sliced(at, needle.size()).compare(needle, Qt::CaseInsensitive) == 0)
            return at;
        at = haystack.indexOf(needle.front(), at + 1);
    }
    return -1;
}

struct Tag {
    QByteArray name; // lower case
    QHash<QByteArray, QByteArray> attributes; // names lower case, values raw; the first of a name counts
    qsizetype end { 0 }; // just past '>'
};

// Reads the tag whose name starts at `pos` (just after '<'). Nothing when the
// bytes end inside it.
std::optional<Tag> readTag(const QByteArray& bytes, qsizetype pos)
{
    Tag tag;
    const qsizetype size = bytes.size();
    while (pos < size && isNameChar(bytes[pos]))
        tag.name.append(bytes[pos++]);
    tag.name = tag.name.toLower();
    for (;;) {
        while (pos < size && (isSpace(bytes[pos]) || bytes[pos] == '/'))
            ++pos;
        if (pos >= size)
            return std::nullopt;
        if (bytes[pos] == '>') {
            tag.end = pos + 1;
            return tag;
        }
        QByteArray name;
        while (pos < size && isNameChar(bytes[pos]))
            name.append(bytes[pos++]);
        if (name.isEmpty()) {
            ++pos; // a stray '=' or '<': passed over
            continue;
        }
        while (pos < size && isSpace(bytes[pos]))
            ++pos;
        QByteArray value;
        if (pos < size && bytes[pos] == '=') {
            ++pos;
            while (pos < size && isSpace(bytes[pos]))
                ++pos;
            if (pos < size && (bytes[pos] == '"' || bytes[pos] == '\'')) {
                const char quote = bytes[pos++];
                const qsizetype close = bytes.indexOf(quote, pos);
                if (close < 0)
                    return std::nullopt;
                value = bytes.mid(pos, close - pos);
                pos = close + 1;
            } else {
                while (pos < size && !isSpace(bytes[pos]) && bytes[pos] != '>')
                    value.append(bytes[pos++]);
            }
        }
        name = name.toLower();
        if (!tag.attributes.contains(name))
            tag.attributes.insert(name, value);
    }
}

// Bytes of a title read at most: room for kMaxTitleLength characters even
// when each is written as a long reference or has white space around it.
constexpr qsizetype kMaxRawTitleBytes = kMaxTitleLength * 32;

// From the "&" to the ";" of the longest reference read ("&#x10FFFF;" and
// the named ones are shorter).
constexpr qsizetype kMaxReferenceLength = 12;

QString decodeReferences(const QString& text)
{
    static const QHash<QString, QString> kNamed {
        { QStringLiteral("amp"), QStringLiteral("&") },
        { QStringLiteral("lt"), QStringLiteral("<") },
        { QStringLiteral("gt"), QStringLiteral(">") },
        { QStringLiteral("quot"), QStringLiteral("\"") },
        { QStringLiteral("apos"), QStringLiteral("'") },
        { QStringLiteral("nbsp"), QString(QChar(0xa0)) },
    };
    if (!text.contains(u'&'))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype amp = text.indexOf(u'&', pos);
        if (amp < 0) {
            result.append(QStringView(text).mid(pos));
            break;
        }
        result.append(QStringView(text).mid(pos, amp - pos));
        // References are short; a far semicolon belongs to something else.
        // Looking no further than that keeps a text of nothing but "&" linear.
        const qsizetype semicolon = QStringView(text).mid(amp, kMaxReferenceLength + 1).indexOf(u';');
        if (semicolon < 0) {
            result.append(u'&');
            pos = amp + 1;
            continue;
        }
        const QString name = text.mid(amp + 1, semicolon - 1);
        std::optional<QString> replacement;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool isHex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            const uint codePoint = isHex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok) {
                const bool valid = codePoint > 0 && codePoint <= 0x10ffff && !(codePoint >= 0xd800 && codePoint <= 0xdfff);
                const char32_t character = valid ? char32_t(codePoint) : char32_t(0xfffd);
                replacement = QString::fromUcs4(&character, 1);
            }
        } else if (const auto found = kNamed.constFind(name); found != kNamed.cend()) {
            replacement = found.value();
        }
        if (replacement) {
            result.append(*replacement);
            pos = amp + semicolon + 1;
        } else {
            result.append(u'&');
            pos = amp + 1;
        }
    }
    return result;
}

QByteArray charsetOf(const QByteArray& contentType)
{
    const QByteArray lower = contentType.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return {};
    QByteArray charset = lower.mid(at + 8);
    const qsizetype end = charset.indexOf(';');
    if (end >= 0)
        charset.truncate(end);
    return charset.trimmed().replace('"', "").replace('\'', "");
}

QStringDecoder decoderFor(const QByteArray& charset)
{
    // The names pages use for Latin-1 and its Windows superset; the
    // difference (curly quotes and the like in 0x80–0x9f) is not worth a
    // table of its own in a title.
    static const std::array<QByteArray, 6> kLatin1Names { "iso-8859-1", "latin1", "latin-1", "us-ascii", "ascii",
        "windows-1252" };
    if (std::find(kLatin1Names.begin(), kLatin1Names.end(), charset) != kLatin1Names.end())
        return QStringDecoder(QStringDecoder::Latin1);
    if (!charset.isEmpty()) {
        QStringDecoder named(charset.constData());
        if (named.isValid())
            return named;
    }
    return QStringDecoder(QStringDecoder::Utf8);
}

QString text(const QByteArray& raw, QStringDecoder& decoder)
{
    // A title is cut before anything is decoded: no work grows with the
    // megabytes a page may put in one.
    QString decoded = decodeReferences(decoder.decode(QByteArrayView(raw).first(std::min(raw.size(), kMaxRawTitleBytes))));
    decoder.resetState();
    decoded = decoded.simplified();
    if (decoded.size() > kMaxTitleLength)
        decoded.truncate(kMaxTitleLength);
    return decoded;
}

QString attributeText(const QByteArray& raw, QStringDecoder& decoder)
{
    QString decoded = decodeReferences(decoder.decode(raw)).trimmed();
    decoder.resetState();
    return decoded;
}

bool isSvg(const Tag& tag)
{
    if (tag.attributes.value("type").trimmed().toLower() == "image/svg+xml")
        return true;
    QByteArray href = tag.attributes.value("href").trimmed().toLower();
    const qsizetype cut = href.indexOf('?') >= 0 ? href.indexOf('?') : href.indexOf('#');
    if (cut >= 0)
        href.truncate(cut);
    return href.endsWith(".svg");
}

// The first pass: the parts of the head we want, as raw bytes, and the
// charset a <meta> declares.
struct RawHead {
    std::optional<QByteArray> title;
    std::optional<QByteArray> openGraphTitle;
    std::optional<QByteArray> openGraphImage;
    QList<QByteArray> touchIcons;
    QList<QByteArray> icons;
    QByteArray metaCharset;
};

void takeMeta(const Tag& tag, RawHead& head)
{
    if (head.metaCharset.isEmpty()) {
        if (tag.attributes.contains("charset"))
            head.metaCharset = tag.attributes.value("charset").trimmed().toLower();
        else if (tag.attributes.value("http-equiv").trimmed().toLower() == "content-type")
            head.metaCharset = charsetOf(tag.attributes.value("content"));
    }
    QByteArray key = tag.attributes.value("property").trimmed().toLower();
    if (key.isEmpty())
        key = tag.attributes.value("name").trimmed().toLower();
    if (!tag.attributes.contains("content"))
        return;
    if (key == "og:title" && !head.openGraphTitle)
        head.openGraphTitle = tag.attributes.value("content");
    else if (key == "og:image" && !head.openGraphImage)
        head.openGraphImage = tag.attributes.value("content");
}

void takeLink(const Tag& tag, RawHead& head)
{
    if (!tag.attributes.contains("href"))
        return;
    const QList<QByteArray> relations = tag.attributes.value("rel").toLower().simplified().split(' ');
    const QByteArray href = tag.attributes.value("href");
    if (relations.contains("apple-touch-icon") || relations.contains("apple-touch-icon-precomposed"))
        head.touchIcons.append(href);
    else if (relations.contains("icon") && !isSvg(tag))
        head.icons.append(href);
}

RawHead scan(const QByteArray& bytes)
{
    RawHead head;
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype open = bytes.indexOf('<', pos);
        if (open < 0 || open + 1 >= size)
            break;
        const char next = bytes[open + 1];
        if (bytes.mid(open, 4) == "<!--") {
            const qsizetype close = bytes.indexOf("-->", open + 4);
            if (close < 0)
                break;
            pos = close + 3;
            continue;
        }
        if (next == '!' || next == '?') {
            const qsizetype close = bytes.indexOf('>', open);
            if (close < 0)
                break;
            pos = close + 1;
            continue;
        }
        if (next == '/') {
            const std::optional<Tag> closing = readTag(bytes, open + 2);
            if (!closing || closing->name == "head" || closing->name == "body" || closing->name == "html")
                break;
            pos = closing->end;
            continue;
        }
        if (!isAsciiLetter(next)) {
            pos = open + 1;
            continue;
        }
        const std::optional<Tag> tag = readTag(bytes, open + 1);
        if (!tag || tag->name == "body")
            break;
        pos = tag->end;
        if (tag->name == "title" || tag->name == "script" || tag->name == "style" || tag->name == "template"
            || tag->name == "noscript") {
            // Raw text up to the element's end tag.
            const qsizetype close = findInsensitive(bytes, "</" + tag->name, pos);
            if (tag->name == "title" && !head.title)
                head.title = bytes.mid(pos, close < 0 ? -1 : close - pos);
            if (close < 0)
                break;
            pos = close;
        } else if (tag->name == "meta") {
            takeMeta(*tag, head);
        } else if (tag->name == "link") {
            takeLink(*tag, head);
        }
    }
    return head;
}

} // namespace

HtmlHead parseHtmlHead(const QByteArray& bytes, const QByteArray& contentType)
{
    const RawHead raw = scan(bytes);
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty())
        charset = raw.metaCharset;
    QStringDecoder decoder = decoderFor(charset);

    HtmlHead head;
    const auto nonEmpty = [](QString value) { return value.isEmpty() ? std::nullopt : std::optional(value); };
    if (raw.title)
        head.title = nonEmpty(text(*raw.title, decoder));
    if (raw.openGraphTitle)
        head.openGraphTitle = nonEmpty(text(*raw.openGraphTitle, decoder));
    if (raw.openGraphImage)
        head.openGraphImage = nonEmpty(attributeText(*raw.openGraphImage, decoder));
    for (const QByteArray& href : raw.touchIcons)
        head.touchIcons.append(attributeText(href, decoder));
    for (const QByteArray& href : raw.icons)
        head.icons.append(attributeText(href, decoder));
    return head;
}

bool reachesHeadEnd(const QByteArray& bytes, qsizetype from)
{
    // Back a little, so a marker split between two reads is found.
    const qsizetype start = std::max<qsizetype>(0, from - 8);
    return findInsensitive(bytes, "</head", start) >= 0 || findInsensitive(bytes, "<body", start) >= 0;
}

} // namespace Platform
