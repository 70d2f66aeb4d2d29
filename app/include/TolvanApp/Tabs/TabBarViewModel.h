#pragma once

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ListCollectionViewModel.h>
#include <TolvanCore/ObservableCollection.h>

#include <TolvanDI/Injected.h>

#include <Platform/Cancellable.h>
#include <Platform/PassthroughSubject.h>
#include <Platform/Published.h>
#include <Platform/Scheduler.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace TolvanCore {
class ItemRepository;
class SnippetList;
} // namespace TolvanCore

namespace Tolvan {

// The position of `list` in `lists`, by object identity; none when it is not
// there.
std::optional<std::int64_t> firstIndex(const TolvanCore::ObservableCollection<TolvanCore::SnippetList*>& lists,
    const TolvanCore::SnippetList* list);

// The model behind the panel's tab strip: the list of lists with the list the
// panel shows (`selectedList`), its position, next and previous with
// wrap-around, and the creation of a pinboard that then asks its tab to be
// renamed.
//
// The selection is kept valid across every change of the lists: a deleted
// selected list hands the selection to the list that takes its place (or the
// new last one). A null `selectedList` means nothing is selected yet; it
// only happens before the history exists.
//
// Main thread only. Owned by the panel's view models; the one deferred step
// (the rename request after a creation) is dropped when the model goes
// first. Store failures are the list repository's to log; the selection
// follows whatever the store then holds.
class TabBarViewModel : public TolvanCore::ListCollectionViewModel {
public:
    // `scheduler` runs the deferred rename request (the main run loop when null).
    explicit TabBarViewModel(Platform::Scheduler* scheduler = nullptr);
    ~TabBarViewModel() override;

    // Observers get the current value on subscription, then every assignment.
    // Writers set this first and then `setSelectedIndex`; `select` does both.
    Platform::Published<TolvanCore::SnippetList*> selectedList { nullptr };
    // Each list sent asks its tab to start renaming.
    Platform::PassthroughSubject<TolvanCore::SnippetList*> beginEditingListSubject;

    // The position of `selectedList` as last computed; none before that.
    std::optional<std::int64_t> selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(std::optional<std::int64_t> index) { m_selectedIndex = index; }

    // Selects `list` and looks its position up.
    void select(TolvanCore::SnippetList& list);
    // The position of `list` among the current lists.
    std::optional<std::int64_t> firstIndexOf(const TolvanCore::SnippetList* list);

    // One list back or forward, wrapping at both ends; nothing while no
    // position is known.
    void selectPrevious();
    void selectNext();

    // A new "Untitled" pinboard in a random palette colour behind the other
    // lists; the selection stays, and 0.2 s later the new tab is asked to
    // start renaming.
    TolvanCore::Pinboard* createPinboardAndRename();

    // Resolves and moves dropped items.
    virtual TolvanCore::ItemRepository& itemRepository();

private:
    void updateSelection();
    void selectAt(std::int64_t index);

    Platform::Scheduler& m_scheduler;
    std::optional<std::int64_t> m_selectedIndex;
    Platform::AnyCancellable m_listChanges;
    std::vector<std::unique_ptr<Platform::TimerHandle>> m_pendingRenames;
    TolvanDI::Injected<std::shared_ptr<TolvanCore::ItemRepository>> m_itemRepository { TolvanCore::itemRepository };
};

} // namespace Tolvan
