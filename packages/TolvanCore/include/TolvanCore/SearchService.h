#pragma once

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/ObjectID.h>
#include <Platform/Result.h>

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {
class DispatchQueue;
class PersistentContainer;
class PersistentStore;
class SearchIndex;
} // namespace Platform

namespace TolvanCore {

class SearchIndexer;

// Keeps every stored item in the search index and answers text searches.
//
// `startIndexing` (once, by the persistent stack, after the store loaded)
// opens the index beside the store, makes the indexer that follows the
// store's history, and checks once per launch whether the index is complete;
// when it is not, the remote flags choose how it is rebuilt (walking the
// store, or through the indexer), and whether it is emptied first.
//
// Searches take the user's term as a literal prefix phrase and answer the
// identifiers of at most `kResultLimit` items, newest first. Only the latest
// search completes: a newer one cancels it, and the cancelled one never
// calls back.
//
// Made once, by the `searchService` registration; started and searched from
// the main thread. Index work runs on the indexer's queue, searches on the
// service's search queue. Failures are logged and sent to analytics, never
// answered as results.
class SearchService final {
public:
    // What the results show at most, newest first.
    static constexpr std::size_t kResultLimit = 50;

    using OpenIndex = std::function<Platform::Result<std::shared_ptr<Platform::SearchIndex>>(const Platform::PersistentStore&)>;
    using SearchCompletion = std::function<void(const std::vector<QString>& identifiers)>;
    using ResolveCompletion = std::function<void(const std::vector<Platform::ObjectID>& objectIDs)>;

    struct Options {
        // Opens the index for the loaded store; empty: the file beside the
        // store (in memory for an in-memory store).
        OpenIndex openIndex;
        // Where searches run; null: a serial queue of the service's own.
        // A given queue must outlive the service.
        Platform::DispatchQueue* searchQueue { nullptr };
    };

    SearchService();
    explicit SearchService(Options options);
    ~SearchService();
    SearchService(const SearchService&) = delete;
    SearchService& operator=(const SearchService&) = delete;

    // Called once by the persistent stack right after its store is loaded;
    // a second call only logs "Indexing has already started".
    void startIndexing(Platform::PersistentContainer& container);
    bool hasStartedIndexing() const { return m_hasStartedIndexing.load(); }
    // Null before indexing started, and when the index could not be opened.
    std::shared_ptr<SearchIndexer> indexer() const;

    // Searches the index for `term`; `completion` runs on the search queue
    // with the found identifiers (an empty list when none is found, or when
    // the search failed).
    void search(const QString& term, SearchCompletion completion);
    // Turns found identifiers into object ids of `store`, dropping those that
    // name nothing of it, and hands them to `completion` on the main queue.
    static void resolveFoundItems(const std::vector<QString>& identifiers, const Platform::PersistentStore& store,
        ResolveCompletion completion);

    // Returns once index work posted so far is done: for tests and benchmarks.
    void waitUntilIndexed();
    // At quit, before the store's files are finished: the catch-up under way
    // ends, nothing more is indexed. The next launch catches up from the
    // store's history.
    void stopIndexing();

private:
    struct SearchState;

    Options m_options;
    std::unique_ptr<Platform::DispatchQueue> m_ownSearchQueue;
    Platform::DispatchQueue* m_searchQueue;
    std::shared_ptr<SearchState> m_searchState;
    std::shared_ptr<SearchIndexer> m_indexer;
    std::atomic<bool> m_hasStartedIndexing { false };
    TolvanLogging::InjectedLogger m_logger { "SearchService" };
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
};

} // namespace TolvanCore
