#pragma once

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/DIRegistrations.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <QColor>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace Platform {
class ManagedObjectContext;
}

namespace TolvanCore {

class ItemRepository;
class PasteboardHistory;
class Pinboard;
class Snippet;
class SnippetList;

// The one way the user's changes reach the lists: creating, renaming,
// recolouring, reordering and deleting pinboards, and emptying the history.
//
// Every change stays registered with the view context's undo manager; every
// operation that changes data saves the view context. Items that belong to no
// list once their list is deleted or emptied are deleted with it. A failing
// save is rolled back and logged by `saveIfNeeded`, then logged here with the
// change it undid; a pinboard whose creation was not saved is not handed out.
//
// Thread: the main thread, the view context's queue. Holds no state beyond its
// services, all resolved on first use; several repositories may exist at once
// and see each other's changes.
class ListRepository final {
public:
    struct ListUpdate {
        // Starts as the list's current name.
        QString name;
    };

    struct PinboardUpdate {
        // Start as the pinboard's current name and colour.
        QString name;
        QColor color;
    };

    ListRepository() = default;
    ListRepository(const ListRepository&) = delete;
    ListRepository& operator=(const ListRepository&) = delete;

    // Every list, the history included, in list order, kept current.
    std::shared_ptr<AnyObservableCollection<SnippetList*>> lists();
    // The pinboards in list order, kept current.
    std::shared_ptr<AnyObservableCollection<Pinboard*>> pinboards();
    // The list with this identifier ("sharedPasteboardHistory" for the
    // history, the UUID text for a pinboard); null when there is none or the
    // store cannot say.
    SnippetList* listWithIdentifier(const QString& identifier);

    // Makes a pinboard behind all lists, with a fresh identifier (upper-case
    // UUID text); an empty name becomes "Untitled". Saves; null when the
    // save fails (and is rolled back).
    Pinboard* createPinboard(const QString& name, const QColor& color);

    // Lets `change` edit the name; an empty name becomes the localized
    // "Untitled". Writes only a changed name; saves.
    void updateList(SnippetList& list, const std::function<void(ListUpdate&)>& change);
    // Lets `change` edit the name and colour; writes only what changed (an
    // empty name becomes "Untitled"); saves.
    void updatePinboard(Pinboard& pinboard, const std::function<void(PinboardUpdate&)>& change);

    // Moves the list before the list at `destination` in the current order
    // (0 ... number of lists; the number itself means the end) and renumbers
    // every list 0, 1, 2, ...; saves. Changes and saves nothing when the list
    // is not among the stored lists or the lists cannot be fetched.
    void moveList(SnippetList& list, std::size_t destination);
    // Deletes the pinboard and those of its items that are on no other list;
    // saves. The history is never deleted: given it, nothing happens.
    void deleteList(SnippetList& list);
    // Empties the history and deletes the items on no other list; items on a
    // pinboard stay there. Saves.
    void removeAllItems();

private:
    Platform::ManagedObjectContext& context();
    // Deletes those of the items that are on no list now; saves in any case.
    void deleteOrphans(const std::vector<Snippet*>& items);
    // Saves the view context; false, with `change` and the error logged, when
    // the save failed and was rolled back.
    bool saveChange(std::string_view change);

    TolvanDI::Injected<std::shared_ptr<Platform::ManagedObjectContext>> m_managedObjectContext { TolvanCore::managedObjectContext };
    TolvanDI::Injected<std::shared_ptr<PasteboardHistory>> m_pasteboardHistory { TolvanCore::pasteboardHistory };
    TolvanDI::Injected<std::shared_ptr<ItemRepository>> m_itemRepository { TolvanCore::itemRepository };
    TolvanLogging::InjectedLogger m_logger { "ListRepository" };
};

} // namespace TolvanCore
