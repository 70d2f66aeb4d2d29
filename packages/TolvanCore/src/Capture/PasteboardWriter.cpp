#include <TolvanCore/PasteboardWriter.h>

#include <TolvanCore/PasteboardType.h>
#include <TolvanCore/Snippet.h>

#include <Platform/Pasteboard.h>

namespace TolvanCore {

namespace {

// Whether the item holds something the user copied: bytes under a type
// other than the two marks every outgoing item carries.
bool hasContent(const PasteboardItem& item)
{
    for (auto it = item.dataByType().cbegin(); it != item.dataByType().cend(); ++it) {
        if (it.key() == PasteboardType::source() || it.key() == PasteboardType::application())
            continue;
        if (!it.value().isEmpty() && item.types().contains(it.key()))
            return true;
    }
    return false;
}

Platform::SystemPasteboardItem systemItem(const PasteboardItem& item)
{
    Platform::SystemPasteboardItem result;
    for (const QString& type : item.types())
        result.setData(type, item.data(type));
    return result;
}

} // namespace

PasteboardWriter::PasteboardWriter(Snippet& item, std::vector<PasteboardItem> pasteboardItems)
    : m_item(&item)
    , m_pasteboardItems(std::move(pasteboardItems))
{
}

QStringList PasteboardWriter::writableTypes() const
{
    QStringList types;
    for (const PasteboardItem& item : m_pasteboardItems)
        types += item.types();
    types.append(PasteboardType::itemID());
    return types;
}

std::optional<QByteArray> PasteboardWriter::pasteboardPropertyList(const QString& type) const
{
    // Asked first, so an item that happens to carry the type never answers it.
    if (type == PasteboardType::itemID())
        return m_item->objectID().uriRepresentation().toString(QUrl::FullyEncoded).toUtf8();
    for (const PasteboardItem& item : m_pasteboardItems) {
        if (auto bytes = item.data(type))
            return bytes;
    }
    return std::nullopt;
}

Platform::Result<std::vector<Platform::SystemPasteboardItem>> PasteboardWriter::systemPasteboardItems(
    const std::vector<std::vector<PasteboardItem>>& composed)
{
    std::vector<Platform::SystemPasteboardItem> items;
    bool isEmpty = true;
    for (const std::vector<PasteboardItem>& list : composed) {
        for (const PasteboardItem& item : list) {
            isEmpty = isEmpty && !hasContent(item);
            items.push_back(systemItem(item));
        }
    }
    if (isEmpty)
        return Platform::Error { kEmptyContentErrorCode,
            "the items to write hold no content (" + std::to_string(items.size()) + " pasteboard items)" };
    return items;
}

Platform::Result<std::int64_t> PasteboardWriter::write(const std::vector<std::vector<PasteboardItem>>& composed,
    Platform::Pasteboard& pasteboard)
{
    auto items = systemPasteboardItems(composed);
    TOLVAN_TRY(items);
    return pasteboard.writeItems(*items);
}

} // namespace TolvanCore
