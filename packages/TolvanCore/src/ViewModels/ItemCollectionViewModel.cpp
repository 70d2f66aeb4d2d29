/*
 * Backs one list of snippets: it makes the observable collection from its context and passes user
 * actions on to the repositories, the clipboard manager and the router. The context also decides
 * what an action means, since deleting and reordering depend on whether the list is a search, the
 * history or a pinboard. Collections are made on first request and then kept, unless a setter
 * replaces them.
 */
#include <TolvanCore/ItemCollectionViewModel.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/Fatal.h>

namespace TolvanCore {

ItemCollectionViewModel::ItemCollectionViewModel(ItemCollectionContext context,
    std::shared_ptr<ItemCollectionViewModelRouter> router)
    : m_context(std::move(context))
    , m_router(std::move(router))
{
    // Checked here because editItem uses the router without a test of its own.
    if (!m_router)
        Platform::fatalError("ItemCollectionViewModel needs a router");
    // The list shows at once, so its first fetch runs now rather than on first paint.
    (void)ItemCollectionViewModel::items();
}

ItemCollectionViewModel::~ItemCollectionViewModel() = default;

std::shared_ptr<AnyObservableCollection<Snippet*>> ItemCollectionViewModel::items()
{
    if (!m_items)
        m_items = makeItems(m_context);
    return m_items;
}

void ItemCollectionViewModel::setItems(std::shared_ptr<AnyObservableCollection<Snippet*>> items)
{
    // Replaces the collection the constructor made. Setting null makes the next items() call build
    // a new one from the context.
    m_items = std::move(items);
}

std::shared_ptr<AnyObservableCollection<Pinboard*>> ItemCollectionViewModel::pinboards()
{
    if (!m_pinboards)
        m_pinboards = listRepository().pinboards();
    return m_pinboards;
}

void ItemCollectionViewModel::setPinboards(std::shared_ptr<AnyObservableCollection<Pinboard*>> pinboards)
{
    m_pinboards = std::move(pinboards);
}

ItemRepository& ItemCollectionViewModel::itemRepository() { return **m_itemRepository; }

ListRepository& ItemCollectionViewModel::listRepository() { return **m_listRepository; }

TolvanAnalytics::Analytics& ItemCollectionViewModel::analytics() { return **m_analytics; }

PasteboardHistoryManager& ItemCollectionViewModel::pasteboardHistoryManager() { return **m_pasteboardHistoryManager; }

bool ItemCollectionViewModel::copyItems(const std::vector<Snippet*>& items, RestoreOptions options)
{
    if (items.empty())
        return false;
    // The caller confirms the copy to the user, so only a write that reached
    // the clipboard counts.
    return pasteboardHistoryManager().restoreItems(items, options).hasValue();
}

void ItemCollectionViewModel::addItemsToList(const std::vector<Snippet*>& items, SnippetList& list)
{
    itemRepository().moveItems(items, list);
}

void ItemCollectionViewModel::unpinItems(const std::vector<Snippet*>& items)
{
    // One item at a time: each may sit on a different pinboard, and only
    // that one pinboard loses it.
    for (Snippet* item : items) {
        Pinboard* pinboard = item->pinboard();
        if (!pinboard)
            continue;
        itemRepository().removeItems({ item }, *pinboard);
    }
}

void ItemCollectionViewModel::deleteItems(const std::vector<Snippet*>& items)
{
    // In the history or a pinboard the items are taken out of that list. A search has no list of
    // its own, so there the items themselves are deleted.
    if (SnippetList* list = m_context.list())
        itemRepository().removeItems(items, *list);
    else
        itemRepository().deleteItems(items);
}

void ItemCollectionViewModel::moveItems(const std::vector<Snippet*>& items, std::size_t destination)
{
    // Only a pinboard can be reordered by hand; in the history or a search the call does nothing.
    if (Pinboard* pinboard = m_context.pinboard())
        itemRepository().moveItemsInPinboard(items, destination, *pinboard);
}

bool ItemCollectionViewModel::canEditItem(const Snippet& item) const
{
    return dynamic_cast<const TextSnippet*>(&item) != nullptr;
}

void ItemCollectionViewModel::editItem(Snippet& item)
{
    m_router->editItem(item);
}

void ItemCollectionViewModel::forwardItemChanges(std::function<void()> willChange)
{
    // Listens to the collection held at the time of the call; a later setItems does not move the
    // subscription over. A second call replaces the stored subscription.
    m_cancellable = items()->changesetPublisher().sink(
        [willChange = std::move(willChange)](const CollectionChange&) { willChange(); });
}

} // namespace TolvanCore
