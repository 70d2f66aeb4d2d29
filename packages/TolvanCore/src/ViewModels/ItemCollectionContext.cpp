/*
 * Describes what a snippet list shows, as one of three payloads: search terms, the history or a
 * pinboard. Each factory fixes the payload, and the accessors return null for the kinds they do
 * not cover. makeItems relies on those nulls to choose between a search and a list's own fetch.
 */
#include <TolvanCore/ItemCollectionContext.h>

#include <TolvanCore/FetchedResultsCollection.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SearchResultsCollection.h>
#include <TolvanCore/Snippet.h>

namespace TolvanCore {

ItemCollectionContext ItemCollectionContext::search(Platform::Publisher<QString> terms)
{
    return ItemCollectionContext(Search { std::move(terms) });
}

ItemCollectionContext ItemCollectionContext::history(PasteboardHistory& history)
{
    // Only the address is kept, so the history must outlive the context's use of it; the same
    // holds for a pinboard.
    return ItemCollectionContext(History { &history });
}

ItemCollectionContext ItemCollectionContext::pinboard(Pinboard& pinboard)
{
    return ItemCollectionContext(PinboardList { &pinboard });
}

ItemCollectionContext::Kind ItemCollectionContext::kind() const
{
    if (std::holds_alternative<Search>(m_payload))
        return Kind::search;
    if (std::holds_alternative<History>(m_payload))
        return Kind::history;
    return Kind::pinboard;
}

const Platform::Publisher<QString>* ItemCollectionContext::searchTerms() const
{
    // The returned pointer points into the payload, so it is valid no longer than this context.
    const auto* search = std::get_if<Search>(&m_payload);
    return search ? &search->terms : nullptr;
}

SnippetList* ItemCollectionContext::list() const
{
    if (const auto* history = std::get_if<History>(&m_payload))
        return history->list;
    if (const auto* board = std::get_if<PinboardList>(&m_payload))
        return board->list;
    return nullptr;
}

Pinboard* ItemCollectionContext::pinboard() const
{
    const auto* board = std::get_if<PinboardList>(&m_payload);
    return board ? board->list : nullptr;
}

std::shared_ptr<AnyObservableCollection<Snippet*>> makeItems(const ItemCollectionContext& context)
{
    std::shared_ptr<const ObservableCollection<Snippet*>> source;
    // Without search terms the payload is the history or a pinboard, so list() is not null in the
    // other branch.
    if (const Platform::Publisher<QString>* terms = context.searchTerms())
        source = std::make_shared<SearchResultsCollection<Snippet>>(*terms);
    else
        // The list's own request: the history newest first, a pinboard by position.
        source = std::make_shared<FetchedResultsCollection<Snippet>>(context.list()->snippetsFetchRequest());
    return std::make_shared<AnyObservableCollection<Snippet*>>(std::move(source));
}

} // namespace TolvanCore
