#include <TolvanApp/ItemList/ItemCollectionView.h>

#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/PasteboardItemComposer.h>
#include <TolvanCore/PasteboardType.h>
#include <TolvanCore/PasteboardWriter.h>
#include <TolvanCore/Snippet.h>

#include <Platform/ImageCodec.h>
#include <Platform/ModifierBits.h>

#include <QGuiApplication>
#include <QUrl>

namespace Tolvan {

Platform::SystemPasteboardItem ItemCollectionView::dragPayload(const std::vector<int>& indexes,
    std::uint64_t modifierFlags) const
{
    const std::vector<TolvanCore::Snippet*> items = itemsAtIndexes(indexes);
    const TolvanCore::PasteboardItemComposer composer(items);
    const std::vector<std::vector<TolvanCore::PasteboardItem>> groups = composer.compose(plainTextOptionsIfHeld(modifierFlags));

    // One flattened item, as an X11 drag carries one set of formats: the
    // texts joined, every file and link address in one URI list, the first
    // image, and the ids of every dragged item for our own drop targets.
    QStringList texts;
    QByteArrayList uris;
    QByteArrayList itemIDs;
    std::optional<QByteArray> png;
    const std::size_t count = std::min(items.size(), groups.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TolvanCore::PasteboardWriter writer(*items[i], groups[i]);
        if (std::optional<QByteArray> id = writer.pasteboardPropertyList(TolvanCore::PasteboardType::itemID()))
            itemIDs.append(*id);
        for (const TolvanCore::PasteboardItem& item : groups[i]) {
            if (std::optional<QUrl> file = item.fileURL()) {
                uris.append(file->toEncoded());
                continue;
            }
            if (std::optional<QUrl> link = item.url())
                uris.append(link->toEncoded());
            if (std::optional<QString> text = item.string())
                texts.append(*text);
            if (!png) {
                if (std::optional<QByteArray> stored = item.data(QStringLiteral("public.png")))
                    png = stored;
                else if (std::optional<QImage> image = item.image()) {
                    if (Platform::Result<QByteArray> encoded = Platform::encodePng(*image))
                        png = *encoded;
                }
            }
        }
    }
    Platform::SystemPasteboardItem payload;
    if (!texts.isEmpty())
        payload.setData(QStringLiteral("public.utf8-plain-text"), texts.join(QLatin1Char('\n')).toUtf8());
    if (!uris.isEmpty())
        payload.setData(QStringLiteral("text/uri-list"), uris.join("\r\n") + "\r\n");
    if (png)
        payload.setData(QStringLiteral("public.png"), *png);
    if (!itemIDs.isEmpty())
        payload.setData(TolvanCore::PasteboardType::itemID(), itemIDs.join('\n'));
    return payload;
}

std::vector<Platform::SystemPasteboardItem> ItemCollectionView::pasteboardWriters(TolvanUI::CollectionView&,
    const std::vector<int>& indexes)
{
    m_dragLeftWindow = false;
    // The options follow the keys held as the drag starts.
    const std::uint64_t held = Platform::modifierBits(QGuiApplication::queryKeyboardModifiers());
    // The strip drags one pasteboard item per card; the payload rides on the
    // first, the others are empty so that every card shows in the image.
    std::vector<Platform::SystemPasteboardItem> writers(indexes.size());
    if (!writers.empty())
        writers.front() = dragPayload(indexes, held);
    return writers;
}

void ItemCollectionView::draggingSessionDidMove(TolvanUI::CollectionView&, QPoint screenPoint)
{
    if (m_dragLeftWindow || window()->frameGeometry().contains(screenPoint))
        return;
    // Out of the panel: it steps aside so that the drop lands on whatever
    // is under the pointer.
    m_dragLeftWindow = true;
    m_viewModel->applicationActivation().deactivate();
}

} // namespace Tolvan
