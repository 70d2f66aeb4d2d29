#pragma once

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemBuilder.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform {
class ManagedObjectContext;
}

namespace TolvanCore {

class LinkSnippet;
class PasteboardHistory;
class Pinboard;
class Snippet;
class SnippetList;
class TextSnippet;

// The one way the user's changes reach stored items: adding them to the
// history or a pinboard, reordering a pinboard, taking items out of a list,
// deleting, retitling and replacing a text item's content.
//
// Every change stays registered with the view context's undo manager (the
// persistent stack saves after each undo and redo); every operation that
// changes data saves the view context, except the two add-to-list operations,
// whose callers save once their larger change is done. An item that belongs
// to no list after leaving one is deleted. A failing save is rolled back and
// logged by `saveIfNeeded`, then logged here with the change it undid; an
// item whose creation was not saved is not handed out.
//
// Thread: the main thread, the view context's queue. Holds no state beyond
// the item builder and the view context, both resolved on first use; several repositories may exist at
// once and see each other's changes.
class ItemRepository final {
public:
    struct ItemUpdate {
        std::optional<QString> title;
    };

    // Filled in by the repository for one text item; the caller calls one of
    // them, or neither.
    struct EditTextItemUpdate {
        // Replaces the content with the item's own plain text, if it has any.
        const std::function<void()> converToPlainTextHandler;
        const std::function<void(const QString&)> setPlainTextContentHandler;
    };

    ItemRepository() = default;
    ItemRepository(const ItemRepository&) = delete;
    ItemRepository& operator=(const ItemRepository&) = delete;

    // The list's items in the list's own order (the history newest first, a
    // pinboard by position), kept current.
    std::shared_ptr<AnyObservableCollection<Snippet*>> items(const SnippetList& list);
    // The item whose object URI this is; null for a text that is no URI of
    // this store or names no existing item.
    Snippet* itemForURI(const QString& uri);

    // Has the item builder make the item (for pasteboard content: the stored
    // item with the same checksum when there is one), adds it to the list by
    // its kind and saves. Null, with nothing added or saved, when the builder
    // makes none; null too when the save fails (and is rolled back).
    Snippet* createItem(const std::vector<PasteboardItem>& items, SnippetList& list);
    TextSnippet* createTextItem(const QString& text, SnippetList& list);
    LinkSnippet* createLinkItem(const QUrl& url, const std::optional<QString>& name, SnippetList& list);

    // Stamps the items with the current time, the first given newest, adds
    // them to the history (an item already there stays once) and trims it.
    // Does not save.
    void addItemsToHistory(const std::vector<Snippet*>& items, PasteboardHistory& history);
    // Puts the items not yet on this pinboard at its front, the last given
    // first, taking each off its former pinboard; positions then run 0, 1, 2,
    // ... Does not save; changes nothing when the pinboard's items cannot be
    // fetched.
    void addItemsToPinboard(const std::vector<Snippet*>& items, Pinboard& pinboard);

    // Adds the items to the history or to a pinboard, by the list's kind; saves.
    void moveItems(const std::vector<Snippet*>& items, SnippetList& list);
    // Moves the items found on the pinboard, in their pinboard order, before
    // the item at `destination` (0 ... number of items; the number itself
    // means the end), renumbers and saves. Changes and saves nothing when the
    // pinboard's items cannot be fetched.
    void moveItemsInPinboard(const std::vector<Snippet*>& items, std::size_t destination, Pinboard& pinboard);
    // Takes the items out of the list and deletes those on no list then; saves.
    void removeItems(const std::vector<Snippet*>& items, SnippetList& list);
    // Deletes the items from every list and the store; saves.
    void deleteItems(const std::vector<Snippet*>& items);

    // Lets `change` edit the item's title; writes it only when it differs; saves.
    void updateItem(Snippet& item, const std::function<void(ItemUpdate&)>& change);
    // Hands `edit` the two content handlers bound to `item`; saves afterwards.
    void editTextItem(TextSnippet& item, const std::function<void(const EditTextItemUpdate&)>& edit);

private:
    void addItemsToList(const std::vector<Snippet*>& items, SnippetList& list);
    void setPlainTextContent(TextSnippet& item, const QString& text);
    void convertToPlainText(TextSnippet& item);
    Platform::ManagedObjectContext& context();

    template<typename T>
    T* placeCreated(T* item, SnippetList& list);
    // Saves the view context; false, with `change` and the error logged, when
    // the save failed and was rolled back.
    bool saveChange(std::string_view change);

    TolvanDI::Injected<std::shared_ptr<ItemBuilder>> m_itemBuilder { TolvanCore::itemBuilder };
    TolvanDI::Injected<std::shared_ptr<Platform::ManagedObjectContext>> m_managedObjectContext { TolvanCore::managedObjectContext };
    TolvanLogging::InjectedLogger m_logger { "ItemRepository" };
};

} // namespace TolvanCore
