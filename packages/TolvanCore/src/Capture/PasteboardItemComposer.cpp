#include <TolvanCore/PasteboardItemComposer.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardType.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/AttributedString.h>
#include <Platform/RtfWriter.h>

#include <algorithm>

namespace TolvanCore {

namespace {

const QString kRtfType = QStringLiteral("public.rtf");
const QString kUtf8PlainTextType = QStringLiteral("public.utf8-plain-text");

bool isTextOrLink(const Snippet* item)
{
    return dynamic_cast<const TextSnippet*>(item) || dynamic_cast<const LinkSnippet*>(item);
}

void removeBannedTypes(PasteboardItem& item, const QStringList& bannedTypes)
{
    // The types as they were before any removal, so removing one never
    // makes the walk skip the next.
    const QStringList types = item.types();
    for (const QString& type : types) {
        const bool isBanned = std::any_of(bannedTypes.begin(), bannedTypes.end(),
            [&](const QString& banned) { return !banned.isEmpty() && type.contains(banned); });
        if (isBanned)
            item.removeType(type);
    }
}

// The item's text, rich where it has rich text; none for an item without text.
std::optional<Platform::AttributedString> textOf(const PasteboardItem& item)
{
    if (auto rich = item.attributedString())
        return rich;
    if (auto plain = item.string())
        return Platform::AttributedString(*plain);
    return std::nullopt;
}

Platform::AttributedString joined(const std::vector<Platform::AttributedString>& texts)
{
    Platform::AttributedString result;
    for (const Platform::AttributedString& text : texts) {
        if (!result.isEmpty())
            result.append(QStringLiteral("\n"));
        result.append(text);
    }
    return result;
}

// The joined texts as one item: RTF and its plain text, or the plain text
// alone in plain-text mode. No desktop derives a plain text from RTF, and
// terminals, Tk and GTK editors take nothing else, so the rich item carries
// it too, as every rich copy of another program does here.
PasteboardItem combinedItem(const Platform::AttributedString& text, RestoreOptions options)
{
    PasteboardItem item;
    item.setData(QByteArray(), PasteboardType::application());
    if (!options.contains(RestoreOption::textAsPlainText)) {
        const QByteArray rtf = Platform::writeRtf(text);
        if (!rtf.isEmpty())
            item.setData(rtf, kRtfType);
    }
    item.setData(text.string().toUtf8(), kUtf8PlainTextType);
    return item;
}

} // namespace

const QStringList& PasteboardItemComposer::defaultBannedTypes()
{
    static const QStringList banned { QStringLiteral("com.microsoft.ole.source") };
    return banned;
}

PasteboardItemComposer::PasteboardItemComposer(std::vector<Snippet*> items)
    : m_items(std::move(items))
    , m_bannedTypes(defaultBannedTypes())
{
}

std::vector<PasteboardItem> PasteboardItemComposer::markedContent(const Snippet& item, RestoreOptions options) const
{
    const RestoreOption plainOption = isTextOrLink(&item) ? RestoreOption::textAsPlainText : RestoreOption::nonTextAsPlainText;
    std::vector<PasteboardItem> content
        = options.contains(plainOption) ? item.plainTextPasteboardItems() : item.pasteboardItems();
    const Application* source = item.sourceApplication();
    const QByteArray sourceBytes = source ? source->bundleIdentifier().toUtf8() : QByteArray("");
    for (PasteboardItem& pasteboardItem : content) {
        removeBannedTypes(pasteboardItem, m_bannedTypes);
        pasteboardItem.setData(sourceBytes, PasteboardType::source());
        pasteboardItem.setData(QByteArray(""), PasteboardType::application());
    }
    return content;
}

std::vector<std::vector<PasteboardItem>> PasteboardItemComposer::compose(RestoreOptions options) const
{
    const bool isTextCase = std::any_of(m_items.begin(), m_items.end(), isTextOrLink);
    std::vector<std::vector<PasteboardItem>> result;
    std::vector<Platform::AttributedString> texts;
    for (const Snippet* item : m_items) {
        std::vector<PasteboardItem> content = markedContent(*item, options);
        if (m_items.size() < 2)
            return { std::move(content) };
        if (isTextCase) {
            for (const PasteboardItem& pasteboardItem : content) {
                if (auto text = textOf(pasteboardItem))
                    texts.push_back(std::move(*text));
            }
            content.clear();
        }
        result.push_back(std::move(content));
    }
    const Platform::AttributedString text = joined(texts);
    if (text.isEmpty())
        return result;
    result.insert(result.begin(), std::vector<PasteboardItem> { combinedItem(text, options) });
    return result;
}

} // namespace TolvanCore
