#include <TolvanLocalization/Localized.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanCore/ImageProcessing.h>

#include "Model/ModelSupport.h"

#include <TolvanLocalization/LocalizedString.h>

namespace TolvanCore {

std::optional<Platform::AttributedString> TextSnippet::preview() const
{
    return transformedValue<Platform::AttributedString>("preview");
}

void TextSnippet::setPreview(const std::optional<Platform::AttributedString>& preview)
{
    setValue("preview", preview ? Platform::Value::transformed(*preview) : Platform::Value());
}

qint64 TextSnippet::textLength() const { return integerValue("textLength").value_or(0); }
void TextSnippet::setTextLength(qint64 length) { setValue("textLength", length); }

bool TextSnippet::isPlainText() const
{
    auto text = preview();
    return !text || hasNoAttributes(*text);
}

std::vector<QVariant> TextSnippet::sharingItems() const
{
    std::vector<QVariant> result;
    for (const PasteboardItem& item : pasteboardItems()) {
        if (auto text = item.string())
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

TextSnippet* TextSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
{
    std::optional<Platform::AttributedString> text = items.empty() ? std::nullopt : items.front().attributedString();
    if (!text) {
        Model::logError("TextSnippet", "Unexpected pasteboard content for TextSnippet");
        return nullptr;
    }
    auto* item = makeBase<TextSnippet>(items, context);
    if (!item) {
        Model::logError("TextSnippet", "Unable create TextSnippet");
        return nullptr;
    }
    item->setPreview(text->length() < kPreviewLength + 1 ? *text : text->substring(0, kPreviewLength));
    item->setTextLength(text->length());
    return item;
}

TextSnippet* TextSnippet::make(const QString& text, Platform::ManagedObjectContext& context)
{
    return make(std::vector<PasteboardItem> { PasteboardItem::textItem(text) }, context);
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
