/*
 * Runs the search index beside the object store: starts indexing, answers searches and turns found
 * identifiers back into object IDs. startIndexing opens the index and hands it to a SearchIndexer,
 * whose queue then does the reindexing check; until that has succeeded, searches answer with
 * nothing. Searches run on a separate queue, supplied by the options or owned by the service. A
 * shared generation number ties the searches together, so a newer search or the service's end
 * cancels the older ones.
 */
#include <TolvanCore/SearchService.h>

#include "Search/SearchIndexer.h"
#include "Search/SearchReindexing.h"

#include <TolvanConfig/RemoteConfig.h>
#include <TolvanConfig/RemoteFlags.h>

#include <Platform/DispatchQueue.h>
#include <Platform/PersistentContainer.h>
#include <Platform/PersistentStore.h>
#include <Platform/SqliteSearchIndex.h>

namespace TolvanCore {

namespace {

// The index lives beside the store file ("<store file>-search"); an
// in-memory store gets an in-memory index.
Platform::Result<std::shared_ptr<Platform::SearchIndex>> openIndexBesideStore(const Platform::PersistentStore& store)
{
    auto opened = store.isInMemory() ? Platform::SqliteSearchIndex::openInMemory()
                                     : Platform::SqliteSearchIndex::open(store.path().string() + "-search");
    TOLVAN_TRY(opened);
    return std::shared_ptr<Platform::SearchIndex>(std::move(*opened));
}

// Read on the indexing queue, each time anew.
ReindexingFlags readReindexingFlags()
{
    return {
        .isIndexResetEnabled = TolvanConfig::RemoteConfig<bool>(TolvanConfig::isReindexingIndexResetEnabled).wrappedValue(),
        .isManualReindexingEnabled = TolvanConfig::RemoteConfig<bool>(TolvanConfig::isManualReindexingEnabled).wrappedValue(),
        .isSpotlightReindexingEnabled
        = TolvanConfig::RemoteConfig<bool>(TolvanConfig::isSpotlightReindexingEnabled).wrappedValue(),
    };
}

} // namespace

// Shared with the queued searches, which may outlive the service.
struct SearchService::SearchState {
    // Raised by every new search and by the service's end: a queued search
    // whose number is no longer current was cancelled.
    std::atomic<std::uint64_t> generation { 0 };
};

SearchService::SearchService()
    : SearchService(Options {})
{
}

SearchService::SearchService(Options options)
    : m_options(std::move(options))
    , m_searchState(std::make_shared<SearchState>())
{
    // Options left empty get the defaults: the index beside the store and a serial queue of the
    // service's own. A supplied queue is not owned, so it must stay alive for as long as the
    // service may use it.
    if (!m_options.openIndex)
        m_options.openIndex = openIndexBesideStore;
    if (!m_options.searchQueue)
        m_ownSearchQueue = Platform::makeSerialQueue(Platform::queueLabel("search"), Platform::QueuePriority::UserInitiated);
    m_searchQueue = m_options.searchQueue ? m_options.searchQueue : m_ownSearchQueue.get();
}

SearchService::~SearchService()
{
    // Raised first, so that searches still queued return at once instead of running while the
    // members below are torn down.
    ++m_searchState->generation;
    m_indexer.reset();
    m_ownSearchQueue.reset();
}

void SearchService::startIndexing(Platform::PersistentContainer& container)
{
    // The exchange lets only the first caller through, even when two threads call together. The
    // flag stays set when opening fails below, so a failed start is not tried again by this
    // service.
    if (m_hasStartedIndexing.exchange(true)) {
        m_logger->warning("Indexing has already started");
        return;
    }
    auto index = m_options.openIndex(container.store());
    if (!index) {
        m_logger->error("Error opening the search index: " + index.error().message);
        return;
    }
    auto indexer = SearchIndexer::make(container, std::move(*index));
    if (!indexer) {
        m_logger->error("Error opening the search index: " + indexer.error().message);
        return;
    }
    m_indexer = std::move(*indexer);
    m_logger->debug("Checking if reindexing needed...");
    // The queued block shares ownership of the reindexing, which therefore lives until the run is
    // over, but holds the indexer by plain pointer; an owning pointer there would let the indexer
    // be destroyed on its own queue.
    auto reindexing = std::make_shared<SearchReindexing>(m_logger.logger(), *m_analytics, readReindexingFlags);
    // The indexer outlives its queue's work: its end waits for it.
    m_indexer->perform([reindexing, indexer = m_indexer.get()] { reindexing->run(*indexer); });
}

std::shared_ptr<SearchIndexer> SearchService::indexer() const
{
    return m_indexer;
}

void SearchService::search(const QString& term, SearchCompletion completion)
{
    // Without an index the completion runs at once on the caller's thread; otherwise it runs on
    // the search queue.
    if (!m_indexer) {
        completion({});
        return;
    }
    // Each search takes the next number. If search 1 is still waiting when search 2 starts, the
    // shared number is 2, so the first returns without its completion being called. The block
    // captures everything it needs by value and never touches the service.
    const std::uint64_t generation = ++m_searchState->generation;
    m_searchQueue->async([state = m_searchState, generation, index = m_indexer->index(), term,
                             completion = std::move(completion), logger = m_logger.logger(), analytics = *m_analytics] {
        if (state->generation.load() != generation)
            return;
        auto found = index->search(term, kResultLimit);
        // Checked again because a newer search may have started while this one ran; its late
        // results or error are dropped.
        if (state->generation.load() != generation)
            return;
        if (!found) {
            logger->error(found.error().message);
            analytics->log({ "search_error", { { "message", found.error().message } } });
            completion({});
            return;
        }
        completion(*found);
    });
}

void SearchService::resolveFoundItems(const std::vector<QString>& identifiers, const Platform::PersistentStore& store,
    ResolveCompletion completion)
{
    std::vector<Platform::ObjectID> objectIDs;
    objectIDs.reserve(identifiers.size());
    for (const QString& identifier : identifiers) {
        // Identifiers the store cannot resolve are skipped, so the result can be shorter than the
        // input but keeps its order.
        if (auto objectID = store.objectIDForURI(identifier))
            objectIDs.push_back(*objectID);
    }
    // The completion comes later on the main queue, even when nothing was resolved or the caller
    // is already on the main thread.
    Platform::DispatchQueue::main().async(
        [objectIDs = std::move(objectIDs), completion = std::move(completion)] { completion(objectIDs); });
}

void SearchService::stopIndexing()
{
    if (m_indexer)
        m_indexer->stop();
}

void SearchService::waitUntilIndexed()
{
    if (m_indexer)
        m_indexer->waitUntilIdle();
}

} // namespace TolvanCore
