/*
 * Checks the search index against the store and picks how the indexer is brought up to date. The
 * count comparison feeds one function that either starts the indexer at once or first reads the
 * flags, optionally empties the index and rebuilds it. Each path ends in starting the indexer,
 * even after a failed rebuild. The flags are kept in a member because the tracking and error
 * reports take their method name from it, so they must be read before either runs.
 */
#include "SearchReindexing.h"

#include "SearchIndexer.h"
#include "Searchable.h"

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/SearchIndex.h>

namespace TolvanCore {

namespace {

// Stored items of the five searchable kinds; a kind the model lacks counts 0.
std::int64_t storedItemCount(Platform::ManagedObjectContext& context)
{
    std::int64_t total = 0;
    for (const char* entity : { TextSnippet::kEntityName, LinkSnippet::kEntityName, ImageSnippet::kEntityName,
             ColorSnippet::kEntityName, FileSnippet::kEntityName }) {
        if (!context.model().entity(entity))
            continue;
        Platform::FetchRequest request(entity);
        // A count that fails adds 0, so the other kinds are still counted.
        total += static_cast<std::int64_t>(context.count(request).valueOr(0));
    }
    return total;
}

} // namespace

// Tests the flags in the order reindexIfNeeded does, so the name matches the branch taken: with
// both on it is "manual". The reset flag alone gives "none".
std::string ReindexingFlags::method() const
{
    if (isManualReindexingEnabled)
        return "manual";
    if (isSpotlightReindexingEnabled)
        return "spotlight";
    return "none";
}

SearchReindexing::SearchReindexing(std::shared_ptr<TolvanLogging::Logger> logger,
    std::shared_ptr<TolvanAnalytics::Analytics> analytics, ReadFlags readFlags)
    : m_logger(std::move(logger))
    , m_analytics(std::move(analytics))
    , m_readFlags(std::move(readFlags))
{
}

void SearchReindexing::run(SearchIndexer& indexer)
{
    reindexIfNeeded(indexer, check(indexer));
}

// An index that can't be counted is taken as needing work, and no check event is sent for it.
bool SearchReindexing::check(SearchIndexer& indexer)
{
    auto indexed = indexer.index()->count();
    if (!indexed) {
        m_logger->error("Error counting index objects: " + indexed.error().message);
        return true;
    }
    const auto indexedCount = static_cast<std::int64_t>(*indexed);
    const std::int64_t total = storedItemCount(indexer.context());
    m_logger->debug("Indexed/Total: " + std::to_string(indexedCount) + "/" + std::to_string(total));
    m_analytics->log({ "search_reindexing_check",
        { { "objects_count", total }, { "indexed_objects_count", indexedCount },
            { "indexed_objects_difference", total - indexedCount } } });
    // A difference in either direction counts: 100 stored and 98 indexed gives 2, 98 stored and
    // 100 indexed gives -2, and both return true.
    return total != indexedCount;
}

void SearchReindexing::reindexIfNeeded(SearchIndexer& indexer, bool isNeeded)
{
    if (!isNeeded) {
        startIndexing(indexer);
        return;
    }
    m_flags = m_readFlags();
    // Emptying runs before any re-adding on this one queue, so the rebuilt
    // index holds exactly the store's items.
    if (m_flags.isIndexResetEnabled) {
        // A reset that fails is logged only; the path chosen below still runs.
        if (auto status = indexer.index()->deleteAll(); !status)
            m_logger->error("Error resetting the search index: " + status.error().message);
    }
    if (m_flags.isManualReindexingEnabled) {
        track("Reindexing started", "search_reindexing_started");
        if (auto status = reindexManually(indexer); status)
            track("Reindexing completed", "search_reindexing_completed");
        else
            reportReindexingError(status.error());
        startIndexing(indexer);
        return;
    }
    if (m_flags.isSpotlightReindexingEnabled) {
        track("Reindexing started", "search_reindexing_started");
        if (auto status = indexer.reindexAll(); status)
            track("Reindexing completed", "search_reindexing_completed");
        else
            reportReindexingError(status.error());
        startIndexing(indexer);
        return;
    }
    // With neither rebuild flag on, an index just emptied holds no token, so starting rebuilds it;
    // one that kept its token only catches up.
    startIndexing(indexer);
}

// Saves made while the walk runs wait on the indexing queue and are caught
// up from the token taken before the walk.
Platform::Status SearchReindexing::reindexManually(SearchIndexer& indexer)
{
    auto before = indexer.currentHistoryToken();
    TOLVAN_TRY(before);
    // With 45 stored items the callback gets 20, 20, 5 and then an empty page. A page the index
    // rejects is reported and the walk goes on.
    auto walked = indexer.walkStore(kManualPageSize, [&](const std::vector<Platform::ManagedObject*>& objects) {
        if (auto status = indexer.index()->indexItems(searchableItems(objects)); !status)
            reportReindexingError(status.error());
    });
    TOLVAN_TRY(walked);
    // Reached only after a walk that succeeded; a failed one returns earlier and leaves the
    // index's token as it was.
    return indexer.adoptHistoryToken(*before);
}

void SearchReindexing::startIndexing(SearchIndexer& indexer)
{
    if (auto status = indexer.startIndexing(); !status)
        m_logger->error("Error indexing items: " + status.error().message);
}

void SearchReindexing::track(const std::string& message, const std::string& event)
{
    m_logger->info(message);
    m_analytics->log({ event, { { "method", m_flags.method() } } });
}

// Can run several times in one manual walk, once for each page that fails.
void SearchReindexing::reportReindexingError(const Platform::Error& error)
{
    m_logger->error("Error reindexing items: " + error.message);
    m_analytics->log({ "search_reindexing_error", { { "method", m_flags.method() }, { "message", error.message } } });
}

} // namespace TolvanCore
