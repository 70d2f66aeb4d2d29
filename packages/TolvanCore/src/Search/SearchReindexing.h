#pragma once

#include <TolvanAnalytics/Analytics.h>
#include <TolvanLogging/Logger.h>

#include <Platform/Result.h>

#include <functional>
#include <memory>
#include <string>

namespace TolvanCore {

class SearchIndexer;

// The remote flags that decide the reindexing at launch, read when the
// check finds the index incomplete.
struct ReindexingFlags {
    bool isIndexResetEnabled { false };
    bool isManualReindexingEnabled { false };
    bool isSpotlightReindexingEnabled { false };

    // The method named in analytics: "manual", "spotlight" or "none".
    std::string method() const;
};

// The once-per-launch check of the search index and the reindexing it may
// lead to. Compares the index's item count with the store's, logs
// "search_reindexing_check", and when they differ rebuilds the index as the
// flags say: emptied first when the reset flag is on; then walked from the
// store page by page ("manual"), or rebuilt by the indexer ("spotlight"), or
// left to the indexer's catch-up ("none"). In every case the indexer then
// follows the store's history.
//
// Thread: `run` on the indexing queue. Failures are logged and sent to
// analytics; the indexer starts following all the same.
class SearchReindexing final {
public:
    // Pages of the manual walk.
    static constexpr std::size_t kManualPageSize = 20;

    using ReadFlags = std::function<ReindexingFlags()>;

    SearchReindexing(std::shared_ptr<TolvanLogging::Logger> logger, std::shared_ptr<TolvanAnalytics::Analytics> analytics,
        ReadFlags readFlags);

    void run(SearchIndexer& indexer);

private:
    // Whether the index must be rebuilt.
    bool check(SearchIndexer& indexer);
    void reindexIfNeeded(SearchIndexer& indexer, bool isNeeded);
    Platform::Status reindexManually(SearchIndexer& indexer);
    void startIndexing(SearchIndexer& indexer);
    void track(const std::string& message, const std::string& event);
    void reportReindexingError(const Platform::Error& error);

    std::shared_ptr<TolvanLogging::Logger> m_logger;
    std::shared_ptr<TolvanAnalytics::Analytics> m_analytics;
    ReadFlags m_readFlags;
    ReindexingFlags m_flags;
};

} // namespace TolvanCore
