#pragma once

#include <TolvanCore/Fetchable.h>
#include <TolvanCore/FetchedResultsCollection.h>
#include <TolvanCore/ObservableCollection.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>
#include <Platform/Publisher.h>

#include <QString>

#include <memory>

namespace Platform {
class ManagedObjectContext;
}

namespace TolvanCore {

class SearchService;

namespace detail {

// The untyped work of SearchResultsCollection.
class SearchResultsSource final {
public:
    SearchResultsSource(Platform::Publisher<QString> queryPublisher, Platform::FetchRequest baseRequest,
        std::shared_ptr<SearchService> searchService, std::shared_ptr<Platform::ManagedObjectContext> context);
    ~SearchResultsSource();
    SearchResultsSource(const SearchResultsSource&) = delete;
    SearchResultsSource& operator=(const SearchResultsSource&) = delete;

    std::int64_t numberOfElements() const;
    Platform::ManagedObject& objectAt(std::int64_t index) const;
    Platform::Publisher<CollectionChange> changesetPublisher() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

// The process's search service, from the container.
std::shared_ptr<SearchService> injectedSearchService();

} // namespace detail

// The items whose indexed text matches the latest search term, as an
// observable collection of `T*`: at most the service's result limit, newest
// first, shown through a store fetch so that later edits and deletions of
// the found items arrive as change sets like any other store change.
//
// Terms: empty terms and a term equal to the previous one are ignored. A
// term with no hits (or any term before indexing has started) publishes
// `reload` and leaves the collection empty. Each new result publishes
// `reload`, then the store's changes to it. A subscriber first receives the
// latest change, if there has been one.
//
// Thread: the main thread, terms included. Late search answers for a
// collection that is gone are dropped. Element pointers belong to the
// context; destroy the collection before its context.
template<typename T>
    requires std::derived_from<T, Platform::ManagedObject>
class SearchResultsCollection final : public ObservableCollection<T*> {
public:
    using Index = typename ObservableCollection<T*>::Index;

    // With the process's search service and view context.
    explicit SearchResultsCollection(Platform::Publisher<QString> queryPublisher)
        : SearchResultsCollection(std::move(queryPublisher), detail::injectedSearchService(),
              detail::injectedManagedObjectContext())
    {
    }
    SearchResultsCollection(Platform::Publisher<QString> queryPublisher, std::shared_ptr<SearchService> searchService,
        std::shared_ptr<Platform::ManagedObjectContext> context)
        : m_source(std::move(queryPublisher), Fetchable<T>::fetchRequest(), std::move(searchService), std::move(context))
    {
    }

    // ObservableCollection
    Index numberOfElements() const override { return m_source.numberOfElements(); }
    T* elementAtIndex(Index index) const override { return detail::elementAs<T>(m_source.objectAt(index), "Found"); }
    Platform::Publisher<CollectionChange> changesetPublisher() const override { return m_source.changesetPublisher(); }

private:
    detail::SearchResultsSource m_source;
};

} // namespace TolvanCore
