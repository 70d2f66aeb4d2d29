/*
 * Backs the tab strip of lists: it keeps the observable collection of lists and passes renaming,
 * recolouring, moving, creating and deleting on to the repository. Deleting a pinboard and erasing
 * the history ask first through the caller's `present` function, but only when there is something
 * to lose. The confirm action carries its own share of the repository, so it does not need this
 * object when it runs.
 */
#include <TolvanCore/ListCollectionViewModel.h>

#include <TolvanCore/ListRepository.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetList.h>

#include <TolvanLocalization/Localized.h>

namespace TolvanCore {

ListCollectionViewModel::ListCollectionViewModel()
{
    // The tab strip shows at once, so the first fetch runs now.
    (void)ListCollectionViewModel::lists();
}

ListCollectionViewModel::~ListCollectionViewModel() = default;

std::shared_ptr<AnyObservableCollection<SnippetList*>> ListCollectionViewModel::lists()
{
    // Fetched once and kept; a null passed to setLists makes the next call fetch again.
    if (!m_lists)
        m_lists = listRepository().lists();
    return m_lists;
}

void ListCollectionViewModel::setLists(std::shared_ptr<AnyObservableCollection<SnippetList*>> lists)
{
    m_lists = std::move(lists);
}

ListRepository& ListCollectionViewModel::listRepository() { return **m_listRepository; }

PasteboardHistory& ListCollectionViewModel::pasteboardHistory() { return **m_pasteboardHistory; }

TolvanAnalytics::Analytics& ListCollectionViewModel::analytics() { return **m_analytics; }

void ListCollectionViewModel::updateList(const QString& name, SnippetList& list)
{
    // The name is captured by reference, so this relies on the repository running the function
    // before updateList returns. updatePinboard does the same with its color.
    listRepository().updateList(list, [&name](ListRepository::ListUpdate& update) { update.name = name; });
}

void ListCollectionViewModel::updatePinboard(const QColor& color, Pinboard& pinboard)
{
    listRepository().updatePinboard(pinboard, [&color](ListRepository::PinboardUpdate& update) { update.color = color; });
}

void ListCollectionViewModel::moveList(SnippetList& list, std::size_t destination)
{
    listRepository().moveList(list, destination);
}

Pinboard* ListCollectionViewModel::createPinboard(const QString& name, const QColor& color)
{
    return listRepository().createPinboard(name, color);
}

// Returns before the deletion when an alert is needed: the pinboard goes only if the user
// confirms, and cancelling runs an empty action.
void ListCollectionViewModel::deletePinboard(Pinboard& pinboard, const Present& present)
{
    // Holds the repository rather than this view model: the alert may be
    // answered after the tab strip has gone.
    std::shared_ptr<ListRepository> repository = *m_listRepository;
    auto remove = [repository, board = &pinboard] {
        // Sync may have deleted the pinboard while the alert was up.
        if (board->managedObjectContext() && !board->isDeleted())
            repository->deleteList(*board);
    };
    // An empty pinboard has no items to lose, so it is deleted at once and `present` is not
    // called.
    if (pinboard.isEmpty()) {
        remove();
        return;
    }
    present(ConfirmationInfo {
        .title = Localized::Alert::DeletePinboard::title(pinboard.name()),
        .text = Localized::Alert::DeletePinboard::text(),
        .confirm = { Localized::General::Action::delete_(), std::move(remove) },
        .cancel = { Localized::General::Action::cancel(), [] { } },
        .windowTitle = Localized::General::Action::deletePinboard(),
    });
}

void ListCollectionViewModel::eraseHistory(const Present& present)
{
    // Shared with the action below for the same reason as in deletePinboard: the answer may come
    // after this object is gone.
    std::shared_ptr<ListRepository> repository = *m_listRepository;
    auto erase = [repository] { repository->removeAllItems(); };
    // Even with nothing to erase the repository is still called, just without the alert.
    if (pasteboardHistory().isEmpty()) {
        erase();
        return;
    }
    present(ConfirmationInfo {
        .title = Localized::Alert::EraseHistory::title(),
        .text = Localized::Alert::EraseHistory::text(),
        .confirm = { Localized::General::Action::erase(), std::move(erase) },
        .cancel = { Localized::General::Action::cancel(), [] { } },
        .windowTitle = Localized::General::Action::eraseHistory(),
    });
}

void ListCollectionViewModel::forwardListChanges(std::function<void()> willChange)
{
    // Follows the collection held now; one set later through setLists needs another call, which
    // replaces this subscription.
    m_cancellable = lists()->changesetPublisher().sink(
        [willChange = std::move(willChange)](const CollectionChange&) { willChange(); });
}

} // namespace TolvanCore
