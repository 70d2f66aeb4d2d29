#pragma once

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemCollectionContext.h>
#include <TolvanCore/RestoreOptions.h>

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanDI/Injected.h>

#include <Platform/Cancellable.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace TolvanCore {

class ItemRepository;
class ListRepository;
class PasteboardHistoryManager;
class Pinboard;
class Snippet;
class SnippetList;

// Navigation an item list asks for.
class ItemCollectionViewModelRouter {
public:
    virtual ~ItemCollectionViewModelRouter() = default;
    // Opens the editor of a text item, or brings its open editor to the front.
    virtual void editItem(Snippet& item) = 0;
};

// The view model behind one item list (the history, one pinboard or one
// search, as its context says): the list's items and every pinboard as
// observable collections, and the item actions that need no interface. The
// main panel's item list extends it with actions of its own.
//
// Every store change goes through the item repository, which saves the view
// context; a failing save is logged and rolled back there, and reported no
// further. Services are resolved on first use.
//
// Thread: the main thread, like the view context it works on.
class ItemCollectionViewModel {
public:
    // Builds `items` (the first fetch runs now). `router` must not be null.
    ItemCollectionViewModel(ItemCollectionContext context, std::shared_ptr<ItemCollectionViewModelRouter> router);
    virtual ~ItemCollectionViewModel();
    ItemCollectionViewModel(const ItemCollectionViewModel&) = delete;
    ItemCollectionViewModel& operator=(const ItemCollectionViewModel&) = delete;

    // The context's items, made on first read and kept.
    virtual std::shared_ptr<AnyObservableCollection<Snippet*>> items();
    virtual void setItems(std::shared_ptr<AnyObservableCollection<Snippet*>> items);
    // Every pinboard by list order, made on first read and kept.
    virtual std::shared_ptr<AnyObservableCollection<Pinboard*>> pinboards();
    virtual void setPinboards(std::shared_ptr<AnyObservableCollection<Pinboard*>> pinboards);

    virtual ItemRepository& itemRepository();
    virtual ListRepository& listRepository();
    // No action of this class logs an event; extensions may.
    virtual TolvanAnalytics::Analytics& analytics();
    virtual PasteboardHistoryManager& pasteboardHistoryManager();

    const ItemCollectionContext& context() const { return m_context; }
    ItemCollectionViewModelRouter& router() const { return *m_router; }

    // Writes the items, in the given order, to the clipboard with the
    // options. False when there are no items (nothing is written) or when the
    // write did not reach the clipboard (the manager logs why); true once it did.
    virtual bool copyItems(const std::vector<Snippet*>& items, RestoreOptions options);
    // To the history (stamped now, newest first) or a pinboard, by the list's kind.
    virtual void addItemsToList(const std::vector<Snippet*>& items, SnippetList& list);
    // Takes each item off its pinboard, deleting those then on no list;
    // items on no pinboard are left alone.
    virtual void unpinItems(const std::vector<Snippet*>& items);
    // In the history or a pinboard, takes the items out of that list (those
    // then on no list are deleted); in a search, deletes them outright.
    virtual void deleteItems(const std::vector<Snippet*>& items);
    // In a pinboard, moves the items before the item at `destination` (an
    // insertion position counted before the move); elsewhere does nothing.
    virtual void moveItems(const std::vector<Snippet*>& items, std::size_t destination);
    // Only text items can be edited.
    virtual bool canEditItem(const Snippet& item) const;
    virtual void editItem(Snippet& item);

protected:
    // For an extension that reports its own changes: `willChange` runs on
    // every change the items publish, starting with the `reload` every new
    // subscriber receives. Replaces an earlier forwarding.
    void forwardItemChanges(std::function<void()> willChange);
    Platform::AnyCancellable& cancellable() { return m_cancellable; }

private:
    std::shared_ptr<AnyObservableCollection<Snippet*>> m_items;
    std::shared_ptr<AnyObservableCollection<Pinboard*>> m_pinboards;
    TolvanDI::Injected<std::shared_ptr<ItemRepository>> m_itemRepository { TolvanCore::itemRepository };
    TolvanDI::Injected<std::shared_ptr<ListRepository>> m_listRepository { TolvanCore::listRepository };
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
    TolvanDI::Injected<std::shared_ptr<PasteboardHistoryManager>> m_pasteboardHistoryManager {
        TolvanCore::pasteboardHistoryManager
    };
    const ItemCollectionContext m_context;
    const std::shared_ptr<ItemCollectionViewModelRouter> m_router;
    Platform::AnyCancellable m_cancellable;
};

} // namespace TolvanCore
