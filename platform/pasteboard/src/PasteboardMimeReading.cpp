#include <Platform/PasteboardMimeMapping.h>

#include "MimeNames.h"

#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace Platform {

using namespace MimeNames;

namespace {

enum class TargetRole {
    NotContent,
    Content, // a type of the table, or the target itself
    UriSource, // shapes the items: one per URI
    PasswordHint,
    // A text/plain without a charset, US-ASCII by RFC 2046: GTK writes
    // every other character there as a \uXXXX escape. Read only when the
    // owner offers no UTF-8 text, which it would otherwise stand for.
    CharsetlessText,
    Latin1Text, // STRING, the last resort for plain text
};

struct TargetMeaning {
    TargetRole role { TargetRole::NotContent };
    QString type;
    // Among the targets of one type, the lower rank is converted first.
    int rank { 0 };
};

TargetMeaning meaningOf(const QString& target)
{
    if (target.isEmpty() || isNonContentTarget(target) || target == u"TEXT" || target == u"COMPOUND_TEXT")
        return {};
    // GTK ends the lines of text/plain;charset=utf-8 with CRLF and those of
    // UTF8_STRING with LF, the text's own.
    if (target == kUtf8StringTarget)
        return { TargetRole::Content, kUtf8PlainTextType, 0 };
    if (target == kLatin1StringTarget)
        return { TargetRole::Latin1Text, kUtf8PlainTextType, 2 };

    const QString mime = normalizedMime(target);
    struct Row {
        QLatin1StringView mime;
        QLatin1StringView type;
        int rank;
    };
    static constexpr Row kTable[] = {
        { kUtf8PlainTextMime, kUtf8PlainTextType, 1 },
        { kUtf16PlainTextMime, kUtf16PlainTextType, 0 },
        { kRtfMime, kRtfType, 0 },
        { kApplicationRtfMime, kRtfType, 1 },
        { kRichTextMime, kRtfType, 2 },
        { kHtmlMime, kHtmlType, 0 },
        { kPngMime, kPngType, 0 },
        { kJpegMime, kJpegType, 0 },
        { kTiffMime, kTiffType, 0 },
    };
    for (const Row& row : kTable) {
        if (mime == row.mime)
            return { TargetRole::Content, row.type, row.rank };
    }
    if (mime == kPlainTextMime)
        return { TargetRole::CharsetlessText, kPlainTextType, 0 };
    if (mime == kUriListMime || mime == kGnomeCopiedFilesMime || mime == kMozUrlMime)
        return { TargetRole::UriSource, {}, 0 };
    if (mime == normalizedMime(kPasswordHintMime))
        return { TargetRole::PasswordHint, {}, 0 };
    return { TargetRole::Content, target, 0 };
}

struct LinkEntry {
    QString uri;
    QString title;
};

QString decodeMozUrl(const QByteArray& bytes)
{
    QString text;
    const auto startsWith = [&](unsigned char first, unsigned char second) {
        return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == first
            && static_cast<unsigned char>(bytes[1]) == second;
    };
    // Firefox writes UTF-16 in the machine's order without a mark; others
    // write UTF-8.
    if (startsWith(0xff, 0xfe) || startsWith(0xfe, 0xff)) {
        text = QStringDecoder(QStringConverter::Utf16)(bytes);
    } else if (bytes.size() % 2 == 0 && bytes.contains('\0')) {
        text = QStringDecoder(QStringConverter::Utf16LE)(bytes);
    } else {
        text = QString::fromUtf8(bytes);
    }
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

// C programs send a string with its terminating NUL (PCManFM's URI list
// ends so, without a line break after the last URI), which no text of
// ours holds.
QByteArrayView withoutTrailingNuls(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return bytes;
}

QStringList textLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

bool isUsableUri(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

// RFC 2483: one URI a line, "#" starts a comment.
QStringList urisOfList(const QByteArray& bytes)
{
    QStringList uris;
    for (const QString& line : textLines(QString::fromUtf8(withoutTrailingNuls(bytes)))) {
        const QString uri = line.trimmed();
        if (!uri.isEmpty() && !uri.startsWith(u'#') && isUsableUri(uri))
            uris.append(uri);
    }
    return uris;
}

// "copy" or "cut" on the first line, then one URI a line.
QStringList urisOfCopiedFiles(const QByteArray& bytes)
{
    QStringList lines = textLines(QString::fromUtf8(withoutTrailingNuls(bytes)));
    if (!lines.isEmpty() && !lines.front().contains(u':'))
        lines.removeFirst();
    return urisOfList(lines.join(u'\n').toUtf8());
}

// A URI on one line and its title on the next, repeated.
std::vector<LinkEntry> linksOfMozUrl(const QByteArray& bytes)
{
    std::vector<LinkEntry> links;
    const QStringList lines = textLines(decodeMozUrl(bytes));
    for (qsizetype index = 0; index < lines.size(); index += 2) {
        const QString uri = lines[index].trimmed();
        if (uri.isEmpty() || !isUsableUri(uri))
            continue;
        links.push_back({ uri, index + 1 < lines.size() ? lines[index + 1].trimmed() : QString() });
    }
    return links;
}

std::optional<QByteArray> shapingBytes(const QHash<QString, QByteArray>& data, const QStringList& offered, QLatin1StringView mime)
{
    for (const QString& target : offered) {
        if (normalizedMime(target) == normalizedMime(mime) && data.contains(target))
            return data.value(target);
    }
    return std::nullopt;
}

std::vector<LinkEntry> linksOfContent(const QStringList& offered, const QHash<QString, QByteArray>& data)
{
    std::vector<LinkEntry> mozLinks;
    if (const auto moz = shapingBytes(data, offered, kMozUrlMime))
        mozLinks = linksOfMozUrl(*moz);

    QStringList uris;
    if (const auto list = shapingBytes(data, offered, kUriListMime))
        uris = urisOfList(*list);
    if (uris.isEmpty()) {
        if (const auto copied = shapingBytes(data, offered, kGnomeCopiedFilesMime))
            uris = urisOfCopiedFiles(*copied);
    }
    if (uris.isEmpty())
        return mozLinks;

    // The first title given for a URI wins; one hash lookup per URI keeps
    // this linear however many links both lists hold.
    QHash<QString, QString> titles;
    titles.reserve(static_cast<qsizetype>(mozLinks.size()));
    for (const LinkEntry& link : mozLinks) {
        if (!titles.contains(link.uri))
            titles.insert(link.uri, link.title);
    }
    std::vector<LinkEntry> links;
    links.reserve(static_cast<std::size_t>(uris.size()));
    for (const QString& uri : std::as_const(uris))
        links.push_back({ uri, titles.value(uri) });
    return links;
}

std::vector<PasteboardTypeSource> linkItem(const LinkEntry& link)
{
    if (QUrl(link.uri).scheme().compare(u"file", Qt::CaseInsensitive) == 0)
        return { { kFileUrlType, link.uri.toUtf8(), {}, false } };
    std::vector<PasteboardTypeSource> sources { { kUrlType, link.uri.toUtf8(), {}, false } };
    if (!link.title.isEmpty())
        sources.push_back({ kUrlNameType, link.title.toUtf8(), {}, false });
    return sources;
}

// The types of the content in the owner's order, with a slot where the links
// of the URI targets go. Slots are found by type through a hash, so an
// owner offering thousands of targets costs linear time.
class ContentSlots {
public:
    void addTarget(const QString& target, const TargetMeaning& meaning)
    {
        auto found = m_slotOfType.constFind(meaning.type);
        if (found == m_slotOfType.cend()) {
            m_slots.push_back({ { meaning.type, std::nullopt, {}, meaning.role == TargetRole::Latin1Text }, {}, false });
            found = m_slotOfType.insert(meaning.type, m_slots.size() - 1);
        }
        m_slots[*found].rankedTargets.push_back({ meaning.rank, target });
    }

    void addKnown(const QString& type, const QByteArray& data)
    {
        if (m_slotOfType.contains(type))
            return;
        m_slots.push_back({ { type, data, {}, false }, {}, false });
        m_slotOfType.insert(type, m_slots.size() - 1);
    }

    void markLinks()
    {
        if (!m_hasLinks)
            m_slots.push_back({ {}, {}, true });
        m_hasLinks = true;
    }

    // An owner may offer a target named like one of the link types; the
    // first of a type stays.
    std::vector<PasteboardTypeSource> firstItem(const std::vector<PasteboardTypeSource>& links) const
    {
        std::vector<PasteboardTypeSource> sources;
        QSet<QString> added;
        const auto add = [&](PasteboardTypeSource source) {
            if (added.contains(source.type))
                return;
            added.insert(source.type);
            sources.push_back(std::move(source));
        };
        for (const Slot& slot : m_slots) {
            if (slot.isLinks) {
                for (const PasteboardTypeSource& link : links)
                    add(link);
                continue;
            }
            PasteboardTypeSource source = slot.source;
            auto ranked = slot.rankedTargets;
            std::stable_sort(ranked.begin(), ranked.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
            for (const auto& entry : ranked)
                source.targets.append(entry.second);
            add(std::move(source));
        }
        return sources;
    }

private:
    struct Slot {
        PasteboardTypeSource source;
        std::vector<std::pair<int, QString>> rankedTargets;
        bool isLinks { false };
    };

    std::vector<Slot> m_slots;
    QHash<QString, std::size_t> m_slotOfType;
    bool m_hasLinks { false };
};

} // namespace

std::vector<QStringList> PasteboardReadPlan::itemTypes() const
{
    std::vector<QStringList> result;
    result.reserve(items.size());
    for (const auto& sources : items) {
        QStringList types;
        for (const PasteboardTypeSource& source : sources)
            types.append(source.type);
        result.push_back(std::move(types));
    }
    return result;
}

namespace {

QStringList targetsOfRoles(const QStringList& offeredTargets, std::initializer_list<TargetRole> roles)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& target : offeredTargets) {
        const TargetRole role = meaningOf(target).role;
        if (std::find(roles.begin(), roles.end(), role) != roles.end() && !seen.contains(target)) {
            seen.insert(target);
            result.append(target);
        }
    }
    return result;
}

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

QStringList shapingTargets(const QStringList& offeredTargets)
{
    return targetsOfRoles(offeredTargets, { TargetRole::UriSource, TargetRole::PasswordHint });
}

QStringList hintTargets(const QStringList& offeredTargets)
{
    return targetsOfRoles(offeredTargets, { TargetRole::PasswordHint });
}

QStringList linkTargets(const QStringList& offeredTargets)
{
    return targetsOfRoles(offeredTargets, { TargetRole::UriSource });
}

bool isConcealingPasswordHint(const QByteArray& value)
{
    QByteArrayView hint = withoutTrailingNuls(value);
    while (!hint.isEmpty() && isAsciiBlank(hint.back()))
        hint.chop(1);
    while (!hint.isEmpty() && isAsciiBlank(hint.front()))
        hint = hint.sliced(1);
    // QByteArrayView compares without case only in ASCII, as wanted here.
    const QByteArrayView secret(kPasswordHintSecret.data(), kPasswordHintSecret.size());
    return hint.compare(secret, Qt::CaseInsensitive) == 0;
}

PasteboardReadPlan planPasteboardRead(const QStringList& offeredTargets, const QHash<QString, QByteArray>& shapingData,
    LinkReading linkReading)
{
    QStringList offered;
    QSet<QString> seen;
    for (const QString& target : offeredTargets) {
        if (!seen.contains(target)) {
            seen.insert(target);
            offered.append(target);
        }
    }

    const bool linksPending = linkReading == LinkReading::Pending && !linkTargets(offered).isEmpty();
    const std::vector<LinkEntry> links = linksPending ? std::vector<LinkEntry> {} : linksOfContent(offered, shapingData);
    const bool hasUtf8Text = std::any_of(offered.begin(), offered.end(), [](const QString& target) {
        const TargetMeaning meaning = meaningOf(target);
        return meaning.role == TargetRole::Content && meaning.type == kUtf8PlainTextType;
    });
    const bool hasOtherPlainText = hasUtf8Text || std::any_of(offered.begin(), offered.end(), [](const QString& target) {
        return meaningOf(target).role == TargetRole::CharsetlessText;
    });
    ContentSlots content;
    for (const QString& target : offered) {
        const TargetMeaning meaning = meaningOf(target);
        switch (meaning.role) {
        case TargetRole::NotContent:
            break;
        case TargetRole::Content:
            content.addTarget(target, meaning);
            break;
        case TargetRole::UriSource:
            if (!links.empty())
                content.markLinks();
            break;
        case TargetRole::PasswordHint:
            if (!shapingData.contains(target) || isConcealingPasswordHint(shapingData.value(target))) {
                // A hint whose value cannot be read is taken as "secret": a
                // password manager's content is the one not to keep by mistake.
                content.addKnown(kConcealedType, QByteArray(kPasswordHintSecret.data(), kPasswordHintSecret.size()));
            } else {
                content.addKnown(target, shapingData.value(target));
            }
            break;
        case TargetRole::CharsetlessText:
            if (!hasUtf8Text)
                content.addTarget(target, meaning);
            break;
        case TargetRole::Latin1Text:
            if (!hasOtherPlainText)
                content.addTarget(target, meaning);
            break;
        }
    }

    PasteboardReadPlan plan;
    plan.hasUnreadLinks = linksPending;
    std::vector<PasteboardTypeSource> first = content.firstItem(links.empty() ? std::vector<PasteboardTypeSource> {} : linkItem(links.front()));
    if (!first.empty())
        plan.items.push_back(std::move(first));
    for (std::size_t index = 1; index < links.size(); ++index)
        plan.items.push_back(linkItem(links[index]));
    return plan;
}

PasteboardReadPlan planFormatsRead(const std::vector<MimeFormat>& formats)
{
    QStringList names;
    QHash<QString, QByteArray> data;
    for (const MimeFormat& format : formats) {
        if (!data.contains(format.name)) {
            names.append(format.name);
            data.insert(format.name, format.data);
        }
    }
    QHash<QString, QByteArray> shaping;
    for (const QString& target : shapingTargets(names))
        shaping.insert(target, data.value(target));

    PasteboardReadPlan plan = planPasteboardRead(names, shaping);
    for (auto& sources : plan.items) {
        for (PasteboardTypeSource& source : sources) {
            for (const QString& target : std::as_const(source.targets)) {
                if (!source.data && data.contains(target)) {
                    const QByteArray bytes = data.value(target);
                    source.data = source.isLatin1 ? QString::fromLatin1(bytes).toUtf8() : bytes;
                }
            }
            source.targets.clear();
            source.isLatin1 = false;
        }
    }
    return plan;
}

} // namespace Platform
