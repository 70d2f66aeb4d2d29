#pragma once

#include <TolvanCore/AnyObservableCollection.h>

#include <Platform/Publisher.h>

#include <QString>

#include <memory>
#include <variant>

namespace TolvanCore {

class PasteboardHistory;
class Pinboard;
class Snippet;
class SnippetList;

// What one item list shows: the clipboard history, one pinboard, or the
// results of a search. A small immutable value; copies share the payload
// (the list objects belong to the store's view context, which must outlive
// the context).
class ItemCollectionContext {
public:
    enum class Kind { search, history, pinboard };

    // The items found for the latest term the publisher delivers.
    static ItemCollectionContext search(Platform::Publisher<QString> terms);
    static ItemCollectionContext history(PasteboardHistory& history);
    static ItemCollectionContext pinboard(Pinboard& pinboard);

    Kind kind() const;
    // The search terms; null unless this is a search.
    const Platform::Publisher<QString>* searchTerms() const;
    // The history or the pinboard shown; null for a search.
    SnippetList* list() const;
    // The pinboard shown; null unless this is a pinboard.
    Pinboard* pinboard() const;

private:
    struct Search {
        Platform::Publisher<QString> terms;
    };
    struct History {
        PasteboardHistory* list;
    };
    struct PinboardList {
        Pinboard* list;
    };
    using Payload = std::variant<Search, History, PinboardList>;

    explicit ItemCollectionContext(Payload payload)
        : m_payload(std::move(payload))
    {
    }

    Payload m_payload;
};

// A new collection of the context's items, live for store changes: the
// history newest first, a pinboard by its own order, a search's results
// newest first (at most 50, none before the first term). The returned
// wrapper owns its source. Runs the first fetch on the store's view
// context; the main thread only.
std::shared_ptr<AnyObservableCollection<Snippet*>> makeItems(const ItemCollectionContext& context);

} // namespace TolvanCore
