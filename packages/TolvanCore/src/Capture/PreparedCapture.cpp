#include <TolvanCore/PreparedCapture.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/LinkSnippet.h>

#include "Model/ModelSupport.h"

#include <algorithm>

namespace TolvanCore {

namespace {

// Why a kind has no checksum for a copy, for the log: what is missing, never
// what is there.
const char* noChecksumReason(ItemBuilderImpl::SnippetClass itemClass)
{
    using SnippetClass = ItemBuilderImpl::SnippetClass;
    switch (itemClass) {
    case SnippetClass::text:
    case SnippetClass::color:
    case SnippetClass::link:
        return "its first item holds no plain text, nor rich text whose text can be read";
    case SnippetClass::image:
        return "its first item holds no image data";
    case SnippetClass::file:
    case SnippetClass::snippet:
        break;
    }
    return "its content cannot be archived";
}

std::optional<QString> kindChecksum(ItemBuilderImpl::SnippetClass itemClass, const std::vector<PasteboardItem>& items)
{
    using SnippetClass = ItemBuilderImpl::SnippetClass;
    switch (itemClass) {
    case SnippetClass::text:
        return TextSnippet::checksum(items);
    case SnippetClass::color:
        return ColorSnippet::checksum(items);
    case SnippetClass::link:
        return LinkSnippet::checksum(items);
    case SnippetClass::file:
        return FileSnippet::checksum(items);
    case SnippetClass::image:
        return ImageSnippet::checksum(items);
    case SnippetClass::snippet:
        break;
    }
    return std::nullopt;
}

// The kind's checksum and the content archive, or why there are none.
std::optional<SnippetContent> contentOf(ItemBuilderImpl::SnippetClass itemClass, const std::vector<PasteboardItem>& items,
    std::string& missingReason)
{
    // The base checksum is the archive's hash: the archive is made once.
    const bool isBase = itemClass == ItemBuilderImpl::SnippetClass::snippet;
    std::optional<QString> digest = isBase ? std::nullopt : kindChecksum(itemClass, items);
    if (!isBase && !digest) {
        missingReason = noChecksumReason(itemClass);
        return std::nullopt;
    }
    auto archive = PasteboardItem::archiveList(items);
    if (!archive) {
        missingReason = "its content is past the archive's limits";
        return std::nullopt;
    }
    QString checksum = digest ? std::move(*digest) : Model::hashText(*archive);
    return SnippetContent { std::move(checksum), std::move(*archive) };
}

// The items without their image types when none of them decodes; items
// left with no type are dropped. Unchanged when an image decodes.
std::vector<PasteboardItem> withoutUndecodableImages(const std::vector<PasteboardItem>& items)
{
    static const QStringList kImageTypes { QStringLiteral("public.png"), QStringLiteral("public.jpeg"),
        QStringLiteral("public.tiff"), QStringLiteral("com.apple.icns") };
    if (std::any_of(items.begin(), items.end(), [](const PasteboardItem& item) { return item.image().has_value(); }))
        return items;
    std::vector<PasteboardItem> rest;
    for (PasteboardItem item : items) {
        for (const QString& type : kImageTypes)
            item.removeType(type);
        if (!item.types().isEmpty())
            rest.push_back(std::move(item));
    }
    return rest;
}

bool holdsAnyByte(const std::vector<PasteboardItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const PasteboardItem& item) {
        const auto& data = item.dataByType();
        return std::any_of(data.begin(), data.end(), [](const QByteArray& bytes) { return !bytes.isEmpty(); });
    });
}

// Bounded by size and free of parsing beyond the text's own decoding.
constexpr qsizetype kQuickBytes = 16 * 1024;

} // namespace

bool PreparedCapture::isQuickToPrepare(const std::vector<PasteboardItem>& items)
{
    static const QString kPlainText = QStringLiteral("public.utf8-plain-text");
    if (items.size() != 1)
        return false;
    const PasteboardItem& item = items.front();
    if (!std::all_of(item.types().begin(), item.types().end(), [](const QString& type) { return type == kPlainText; }))
        return false;
    qsizetype bytes = 0;
    for (const QByteArray& data : item.dataByType())
        bytes += data.size();
    return bytes <= kQuickBytes;
}

PreparedCapture PreparedCapture::prepare(std::vector<PasteboardItem> items)
{
    return prepare(std::move(items), FileSnippet::systemWorkspace());
}

PreparedCapture PreparedCapture::prepare(std::vector<PasteboardItem> items,
    std::shared_ptr<const Platform::Workspace> workspace, const FileSnippet::MeasureLimits& limits)
{
    using SnippetClass = ItemBuilderImpl::SnippetClass;
    PreparedCapture prepared;
    prepared.items = std::move(items);
    if (prepared.items.empty())
        return prepared;
    prepared.itemClass = ItemBuilderImpl::snippetClass(ItemBuilderImpl::contentType(prepared.items), prepared.items);
    prepared.content = contentOf(prepared.itemClass, prepared.items, prepared.missingContentReason);
    // No checksum, no item: nothing more is worth deriving.
    if (!prepared.content)
        return prepared;
    switch (prepared.itemClass) {
    case SnippetClass::text:
        prepared.text = TextSnippet::measure(prepared.items);
        if (prepared.text && prepared.text->textLength == 0 && holdsAnyByte(prepared.items)) {
            // Markup without text (HTML holding a lone <img>, an empty
            // document) is no text to show: it is kept whole, as content of
            // no kind, rather than as an empty text.
            prepared.itemClass = SnippetClass::snippet;
            prepared.text.reset();
            prepared.content = contentOf(prepared.itemClass, prepared.items, prepared.missingContentReason);
        }
        break;
    case SnippetClass::image:
        prepared.image = ImageSnippet::measure(prepared.items);
        if (!prepared.image) {
            // An image the decoder refuses (garbage, empty, past its size
            // limit) leaves out only itself: the text offered beside it is kept.
            std::vector<PasteboardItem> rest = withoutUndecodableImages(prepared.items);
            if (!rest.empty() && ItemBuilderImpl::contentType(rest) != ItemBuilderImpl::ItemContentType::images)
                return prepare(std::move(rest), std::move(workspace), limits);
        }
        break;
    case SnippetClass::file:
        prepared.files = FileSnippet::measure(FileSnippet::fileURLs(prepared.items), std::move(workspace), limits);
        break;
    case SnippetClass::color:
    case SnippetClass::link:
    case SnippetClass::snippet:
        break;
    }
    return prepared;
}

} // namespace TolvanCore
