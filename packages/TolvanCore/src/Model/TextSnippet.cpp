#include <TolvanLocalization/Localized.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanCore/ImageProcessing.h>

#include "Model/ModelSupport.h"

#include <TolvanLocalization/LocalizedString.h>

namespace TolvanCore {

namespace {

// UTF-16 units of valid UTF-8: one per character, two for those past the
// Basic Multilingual Plane (the four-byte ones).
qint64 utf16Length(const QByteArray& bytes)
{
    qint64 units = 0;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        units += (value & 0xc0) != 0x80;
        units += value >= 0xf0;
    }
    return units;
}

// The first characters of valid UTF-8, at least `units` UTF-16 units of them
// when the text has that many: no UTF-8 character is longer than 4 bytes.
QString leadingText(const QByteArray& bytes, qsizetype units)
{
    qsizetype end = std::min(bytes.size(), units * 4 + 4);
    // Back to the start of a character, so none is cut.
    while (end < bytes.size() && end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xc0) == 0x80)
        --end;
    return QString::fromUtf8(QByteArrayView(bytes.constData(), end));
}

// A plain text's facts, from its bytes: a prefix is converted for the
// preview and the length is counted without a converted copy.
TextSnippet::Facts plainFacts(const QByteArray& bytes)
{
    const Platform::AttributedString lead(leadingText(bytes, TextSnippet::kPreviewLength + 1));
    // The conversion to text drops a leading byte-order mark.
    const qint64 length = utf16Length(bytes) - (bytes.startsWith("\xEF\xBB\xBF") ? 1 : 0);
    return { lead.length() < TextSnippet::kPreviewLength + 1 ? lead : lead.substring(0, TextSnippet::kPreviewLength),
        length, true };
}

} // namespace

std::optional<Platform::AttributedString> TextSnippet::preview() const
{
    if (auto stored = transformedValue<Platform::AttributedString>("preview"))
        return stored;
    // Only a short text is read back: a long one without a stored preview
    // (an older store's) is never decoded whole to show one.
    const qint64 length = textLength();
    if (length <= 0 || length > kPreviewLength)
        return std::nullopt;
    return plainPreview(pasteboardItems());
}

void TextSnippet::setPreview(const std::optional<Platform::AttributedString>& preview)
{
    setValue("preview", preview ? Platform::Value::transformed(*preview) : Platform::Value());
}

qint64 TextSnippet::textLength() const { return integerValue("textLength").value_or(0); }
void TextSnippet::setTextLength(qint64 length) { setValue("textLength", length); }

bool TextSnippet::isPlainText() const
{
    // A preview read back from the content is plain by construction: only
    // a stored one can carry attributes, and the content need not be read.
    auto text = transformedValue<Platform::AttributedString>("preview");
    return !text || hasNoAttributes(*text);
}

std::vector<QVariant> TextSnippet::sharingItems() const
{
    std::vector<QVariant> result;
    for (const PasteboardItem& item : pasteboardItems()) {
        if (auto text = item.plainTextOrRichText())
            result.emplace_back(*text);
    }
    return result;
}

QString TextSnippet::defaultTitle() const
{
    return Localized::General::text();
}

std::optional<QString> TextSnippet::checksum(const std::vector<PasteboardItem>& items)
{
    return Model::firstTextChecksum(items);
}

std::optional<TextSnippet::Facts> TextSnippet::measure(const std::vector<PasteboardItem>& items)
{
    if (items.empty())
        return std::nullopt;
    const PasteboardItem& first = items.front();
    if (!first.hasRichText()) {
        const std::optional<QByteArray> bytes = first.plainTextBytes();
        if (!bytes)
            return std::nullopt;
        return plainFacts(*bytes);
    }
    std::optional<Platform::AttributedString> text = first.attributedString();
    if (!text)
        return std::nullopt;
    return Facts { text->length() < kPreviewLength + 1 ? *text : text->substring(0, kPreviewLength), text->length() };
}

TextSnippet* TextSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
{
    const std::optional<Facts> facts = measure(items);
    if (!facts) {
        Model::logError("TextSnippet", "Unexpected pasteboard content for TextSnippet");
        return nullptr;
    }
    const std::optional<SnippetContent> content = contentFor<TextSnippet>(items);
    return content ? make(*content, *facts, context) : nullptr;
}

TextSnippet* TextSnippet::make(const SnippetContent& content, const Facts& facts, Platform::ManagedObjectContext& context)
{
    auto* item = makeBase<TextSnippet>(content, context);
    if (!item) {
        Model::logError("TextSnippet", "Unable create TextSnippet");
        return nullptr;
    }
    item->setTextLength(facts.textLength);
    // The facts were measured from this content: a short plain text's preview
    // is what reading it back gives, so it is not stored.
    const bool isDerived = facts.isPlain && facts.textLength > 0 && facts.textLength <= kPreviewLength;
    item->setPreview(isDerived ? std::nullopt : std::optional<Platform::AttributedString>(facts.preview));
    return item;
}

TextSnippet* TextSnippet::make(const QString& text, Platform::ManagedObjectContext& context)
{
    return make(std::vector<PasteboardItem> { PasteboardItem::textItem(text) }, context);
}

std::optional<Platform::AttributedString> TextSnippet::plainPreview(const std::vector<PasteboardItem>& items)
{
    // RTF was always measured as rich text, so its preview is stored. HTML
    // beside plain text was measured as plain until its formatting was read:
    // such an item may be stored without a preview, which is its plain text's.
    if (items.empty() || items.front().hasRtf())
        return std::nullopt;
    const std::optional<QByteArray> bytes = items.front().plainTextBytes();
    if (!bytes)
        return std::nullopt;
    return plainFacts(*bytes).preview;
}

bool TextSnippet::isContentsOwnPreview(const std::optional<Platform::AttributedString>& preview, qint64 textLength,
    const std::vector<PasteboardItem>& items)
{
    if (!preview || textLength <= 0 || textLength > kPreviewLength || !hasNoAttributes(*preview))
        return false;
    return plainPreview(items) == preview;
}

const std::set<std::string>& TextSnippet::syncedPropertyKeys() const
{
    static const std::set<std::string> keys = [] {
        auto all = snippetSyncedPropertyKeys();
        all.insert({ "preview", "textLength" });
        return all;
    }();
    return keys;
}

std::optional<CloudValue> TextSnippet::cloudKitValue(std::string_view key, const QString& zoneName) const
{
    if (key != "preview" || !value("preview").isNull())
        return Snippet::cloudKitValue(key, zoneName);
    const std::optional<Platform::AttributedString> text = preview();
    if (!text)
        return std::nullopt;
    auto archive = Model::archiveAttributedString(*text);
    if (!archive)
        return std::nullopt;
    return CloudValue(std::move(*archive));
}

void TextSnippet::setCloudKitValue(const std::optional<CloudValue>& value, std::string_view key)
{
    if (key != "preview") {
        Snippet::setCloudKitValue(value, key);
        return;
    }
    const auto* bytes = value ? std::get_if<QByteArray>(&*value) : nullptr;
    if (!bytes)
        return;
    auto decoded = Model::unarchiveAttributedString(*bytes);
    if (!decoded) {
        Model::logError("TextSnippet", "Unable set CloudKit value: " + decoded.error().message);
        return;
    }
    if (preview() != *decoded)
        setPreview(*decoded);
}

} // namespace TolvanCore
