#pragma once

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/ConfirmationInfo.h>
#include <TolvanCore/DIRegistrations.h>

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanDI/Injected.h>

#include <Platform/Cancellable.h>

#include <QColor>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace TolvanCore {

class ListRepository;
class PasteboardHistory;
class Pinboard;
class SnippetList;

// The view model of the list of lists: the history and every pinboard in
// their display order, and the list actions: rename, recolour, reorder,
// create and delete a pinboard, erase the history. The pinboard tab strip
// extends it.
//
// Every change goes through the list repository, which saves the view
// context at once; a failing save is logged and rolled back there, and
// reported no further. Destructive actions on lists that hold items ask
// first, through the `present` function the caller passes; the answer's
// actions keep the list repository alive and check that the pinboard is
// still stored before they touch it.
//
// Thread: the main thread, like the view context it works on.
class ListCollectionViewModel {
public:
    // Shows a confirmation; the view runs the action of the answer given.
    using Present = std::function<void(const ConfirmationInfo&)>;

    // Builds `lists` (the first fetch runs now).
    ListCollectionViewModel();
    virtual ~ListCollectionViewModel();
    ListCollectionViewModel(const ListCollectionViewModel&) = delete;
    ListCollectionViewModel& operator=(const ListCollectionViewModel&) = delete;

    // The history and every pinboard by display order, made on first read and kept.
    virtual std::shared_ptr<AnyObservableCollection<SnippetList*>> lists();
    virtual void setLists(std::shared_ptr<AnyObservableCollection<SnippetList*>> lists);

    virtual ListRepository& listRepository();
    virtual PasteboardHistory& pasteboardHistory();
    // No action of this class logs an event; extensions may.
    virtual TolvanAnalytics::Analytics& analytics();

    // Renames the list; the empty name becomes the localized "Untitled".
    virtual void updateList(const QString& name, SnippetList& list);
    // Recolours the pinboard, keeping its name; its current colour writes nothing.
    virtual void updatePinboard(const QColor& color, Pinboard& pinboard);
    // Moves the list before the list at `destination` (an insertion position
    // counted before the move); a list not among the stored lists stays.
    virtual void moveList(SnippetList& list, std::size_t destination);
    // A new pinboard behind every other list, saved.
    virtual Pinboard* createPinboard(const QString& name, const QColor& color);
    // Deletes the pinboard and its items that are on no other list: at once
    // when it is empty, else once the user confirms through `present`.
    virtual void deletePinboard(Pinboard& pinboard, const Present& present);
    // Empties the history, keeping pinned items on their pinboards: at once
    // when it is empty, else once the user confirms through `present`.
    virtual void eraseHistory(const Present& present);

protected:
    // For an extension that reports its own changes: `willChange` runs on
    // every change the lists publish, starting with the `reload` every new
    // subscriber receives. Replaces an earlier forwarding.
    void forwardListChanges(std::function<void()> willChange);
    Platform::AnyCancellable& cancellable() { return m_cancellable; }

private:
    std::shared_ptr<AnyObservableCollection<SnippetList*>> m_lists;
    TolvanDI::Injected<std::shared_ptr<ListRepository>> m_listRepository { TolvanCore::listRepository };
    TolvanDI::Injected<std::shared_ptr<PasteboardHistory>> m_pasteboardHistory { TolvanCore::pasteboardHistory };
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
    Platform::AnyCancellable m_cancellable;
};

} // namespace TolvanCore
