#include <TolvanCore/SnippetData.h>

#include <TolvanCore/Snippet.h>

#include <Platform/ManagedObjectContext.h>

namespace TolvanCore {

SnippetData* SnippetData::create(Platform::ManagedObjectContext& context)
{
    return context.insertNewObject<SnippetData>(kEntityName);
}

std::vector<PasteboardItem> SnippetData::pasteboardItems() const
{
    return PasteboardItem::unarchiveList(rawPasteboardItems().value_or(QByteArray()));
}

Platform::Status SnippetData::setPasteboardItems(const std::vector<PasteboardItem>& items)
{
    TOLVAN_TRY_ASSIGN(QByteArray archive, PasteboardItem::archiveList(items));
    setValue(kPasteboardItemsKey, std::move(archive));
    return {};
}

std::optional<QByteArray> SnippetData::rawPasteboardItems() const
{
    return bytesValue(kPasteboardItemsKey);
}

void SnippetData::setRawPasteboardItems(const std::optional<QByteArray>& bytes)
{
    setValue(kPasteboardItemsKey, bytes ? Platform::Value(*bytes) : Platform::Value());
}

Snippet* SnippetData::snippet() const
{
    return dynamic_cast<Snippet*>(object("snippet"));
}

} // namespace TolvanCore
