/*
 * Turns a stream of query strings into fetched results that can change under a steady publisher. A
 * term goes to the search service, the identifiers found are resolved to object IDs, and these
 * make a new results source whose changes are relayed through one subject. Subscribers therefore
 * stay connected while the source behind them is replaced. The asynchronous steps hold the shared
 * state weakly, so an answer that comes after its owner is gone is dropped.
 */
#include <TolvanCore/SearchResultsCollection.h>

#include "Search/SearchIndexer.h"

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/SearchService.h>

#include <TolvanDI/Injected.h>

#include <Platform/CurrentValueSubject.h>

#include <optional>

namespace TolvanCore::detail {

struct SearchResultsSource::Private {
    Private(Platform::FetchRequest request, std::shared_ptr<SearchService> service,
        std::shared_ptr<Platform::ManagedObjectContext> managedObjectContext)
        : baseRequest(std::move(request))
        , searchService(std::move(service))
        , context(std::move(managedObjectContext))
    {
    }

    void search(const QString& term, const std::weak_ptr<Private>& self)
    {
        // Without an indexer there is no store to resolve identifiers against, so the results are
        // emptied instead.
        std::shared_ptr<SearchIndexer> indexer = searchService->indexer();
        if (!indexer) {
            update({}, self);
            return;
        }
        // The callback holds the indexer strongly because coordinator() returns a reference that
        // lives only as long as the indexer.
        searchService->search(term, [self, indexer](const std::vector<QString>& identifiers) {
            SearchService::resolveFoundItems(identifiers, indexer->coordinator(),
                [self](const std::vector<Platform::ObjectID>& objectIDs) {
                    if (auto alive = self.lock())
                        alive->update(objectIDs, self);
                });
        });
    }

    void update(const std::vector<Platform::ObjectID>& objectIDs, const std::weak_ptr<Private>& self)
    {
        // Drops the old subscription first, so no change of the outgoing results reaches
        // subscribers during the swap.
        fetchedResultsCancellables.clear();
        if (objectIDs.empty()) {
            // Reset before the reload is sent, so a subscriber that asks for the count in response
            // gets 0.
            fetchedResults.reset();
            changesetSubject.send(CollectionChange::reload());
            return;
        }
        Platform::FetchRequest request = baseRequest;
        std::vector<Platform::Value> members(objectIDs.begin(), objectIDs.end());
        // Replaces any predicate the base request carries; its other settings stay, except the
        // fetch limit set next.
        request.predicate = Platform::Predicate::in(Platform::kSelfKey, std::move(members));
        request.fetchLimit = SearchService::kResultLimit;
        // Stored before the subscription below, so whoever reacts to the first change already
        // reads the new results.
        fetchedResults = std::make_unique<FetchedResultsSource>(std::move(request), context);
        // The first value is the new results' `reload`.
        fetchedResultsCancellables.insert(fetchedResults->changesetPublisher().sink([self](const CollectionChange& change) {
            if (auto alive = self.lock())
                alive->changesetSubject.send(change);
        }));
    }

    const Platform::FetchRequest baseRequest;
    const std::shared_ptr<SearchService> searchService;
    const std::shared_ptr<Platform::ManagedObjectContext> context;
    // Keeps the latest change for subscribers that come later; nullopt means no search has been
    // answered yet.
    Platform::CurrentValueSubject<std::optional<CollectionChange>> changesetSubject { std::nullopt };
    Platform::AnyCancellable queryCancellable;
    Platform::CancellableSet fetchedResultsCancellables;
    // Null until a search finds something, and again after one that finds nothing.
    std::unique_ptr<FetchedResultsSource> fetchedResults;
};

SearchResultsSource::SearchResultsSource(Platform::Publisher<QString> queryPublisher, Platform::FetchRequest baseRequest,
    std::shared_ptr<SearchService> searchService, std::shared_ptr<Platform::ManagedObjectContext> context)
{
    if (!searchService || !context)
        Platform::fatalError("SearchResultsCollection needs a search service and a managed object context");
    d = std::make_shared<Private>(std::move(baseRequest), std::move(searchService), std::move(context));
    // The state owns the subscription, so a strong capture would form a cycle and keep both alive.
    std::weak_ptr<Private> self = d;
    // Empty terms are dropped before duplicates are compared: "a", "", "a" searches once, and
    // clearing the query leaves the last results in place.
    d->queryCancellable = queryPublisher.filter([](const QString& term) { return !term.isEmpty(); })
                              .removeDuplicates()
                              .sink([self](const QString& term) {
                                  if (auto alive = self.lock())
                                      alive->search(term, self);
                              });
}

SearchResultsSource::~SearchResultsSource()
{
    // Subscriptions first: nothing may reach the state while it goes.
    d->queryCancellable.cancel();
    d->fetchedResultsCancellables.clear();
}

std::int64_t SearchResultsSource::numberOfElements() const
{
    return d->fetchedResults ? d->fetchedResults->numberOfElements() : 0;
}

Platform::ManagedObject& SearchResultsSource::objectAt(std::int64_t index) const
{
    // With no results held, every index is out of range, even 0.
    if (!d->fetchedResults)
        Platform::fatalError("Index " + std::to_string(index) + " out of range 0..<0");
    return d->fetchedResults->objectAt(index);
}

Platform::Publisher<CollectionChange> SearchResultsSource::changesetPublisher() const
{
    // The filter removes the initial nullopt, which makes the dereference in the map valid.
    return d->changesetSubject.publisher()
        .filter([](const std::optional<CollectionChange>& change) { return change.has_value(); })
        .map([](const std::optional<CollectionChange>& change) { return *change; });
}

std::shared_ptr<SearchService> injectedSearchService()
{
    TolvanDI::Injected<std::shared_ptr<SearchService>> service { TolvanCore::searchService };
    return *service;
}

} // namespace TolvanCore::detail
