#pragma once

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Cancellable.h>
#include <Platform/PersistentHistory.h>
#include <Platform/Result.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
class ObjectID;
class PersistentContainer;
class PersistentStore;
class SearchIndex;
struct SearchableItem;
} // namespace Platform

namespace TolvanCore {

// Keeps the search index in step with the store by following the store's
// persistent history: every save of any context reaches the indexer's own
// background context as a merge, and the indexer then reads the
// transactions after the history token it keeps in the index, indexing
// inserted and updated items and removing deleted ones. Deletions of every
// kind (one item, trimming, erasing the history) are store deletions, so
// they leave the index the same way.
//
// An index that holds no token for this store (new, emptied, made for
// another store, or written when items were indexed with other text) is
// rebuilt from the store when indexing starts, and so is one whose token is
// older than the history the store still keeps.
//
// The indexer is a registered reader of the history ("search-index"): after
// each catch-up it reports its token to the store and trims what every
// reader has read, in batches, on its own context.
//
// Thread: made and destroyed on the main thread. The work runs on the
// indexer context's serial queue ("the indexing queue"); the members marked
// so are for that queue only. Errors are logged by the caller.
class SearchIndexer final {
public:
    // The walk's page size when the indexer rebuilds the index itself.
    static constexpr std::size_t kBuildPageSize = 1000;
    // Items handed to the index in one write when the indexer rebuilds, at
    // most (the rebuild is one transaction; a write is what the walk and the
    // writing overlap by).
    static constexpr std::size_t kBuildBatchSize = 10000;
    // The text one rebuild batch holds, at most (long texts fill a batch
    // before its count does): two batches are held at a time.
    static constexpr std::size_t kBuildBatchBytes = 32 * 1024 * 1024;
    // The indexer's name among the history's readers.
    static constexpr const char* kHistoryReaderName = "search-index";

    static Platform::Result<std::shared_ptr<SearchIndexer>> make(Platform::PersistentContainer& container,
        std::shared_ptr<Platform::SearchIndex> index);
    ~SearchIndexer();
    SearchIndexer(const SearchIndexer&) = delete;
    SearchIndexer& operator=(const SearchIndexer&) = delete;

    // The store the index's identifiers belong to; alive as long as the indexer.
    Platform::PersistentStore& coordinator() const;
    const std::shared_ptr<Platform::SearchIndex>& index() const { return m_index; }

    // Runs `work` on the indexing queue unless the indexer is stopping.
    void perform(std::function<void()> work);
    // Lets the work under way finish and drops what is still queued; the
    // indexer then no longer follows the store. What it had not read yet
    // stays in the history for the next launch's catch-up.
    void stop();
    // Returns once the work posted so far, and the catch-up it caused, is done.
    void waitUntilIdle();

    // -- indexing queue only --
    Platform::ManagedObjectContext& context() { return *m_context; }
    // Starts following the history and catches up from the kept token;
    // rebuilds first when the index has no token for this store.
    Platform::Status startIndexing();
    // Empties the index and fills it again from the store.
    Platform::Status reindexAll();
    Platform::Result<Platform::HistoryToken> currentHistoryToken();
    // After a walk of the store that began at `before`: an index without a
    // token for this store takes `before`, so catching up covers every save
    // made during the walk; an index with a token keeps it.
    Platform::Status adoptHistoryToken(Platform::HistoryToken before);
    // Calls `page` with the store's items, newest first, `pageSize` at a
    // time, then once with an empty page. The items are a snapshot of the
    // ids taken first, so a deletion during the walk never shifts an item
    // out of its page. The context is reset after every page. A failed
    // fetch stops the walk with its error.
    Platform::Status walkStore(std::size_t pageSize,
        const std::function<void(const std::vector<Platform::ManagedObject*>&)>& page);
    // Calls `page` with the searchable items of the store, `pageSize` rows
    // at a time in key order, then once with an empty page: the same items
    // `walkStore`'s objects make, read as stored values with one query per
    // page and no object made. A failed read stops the walk with its error.
    Platform::Status walkSearchableItems(std::size_t pageSize,
        const std::function<void(std::vector<Platform::SearchableItem>)>& page);

private:
    SearchIndexer(std::unique_ptr<Platform::ManagedObjectContext> context, std::shared_ptr<Platform::SearchIndex> index);

    Platform::Result<std::optional<Platform::HistoryToken>> keptToken();
    Platform::Status rebuild();
    Platform::Status catchUp();
    // Reports `token` as read to the store and trims the history.
    Platform::Status finishReading(Platform::HistoryToken token);
    void scheduleCatchUp();
    // `itemEntity` is the model's item entity, looked up once per catch-up.
    static bool isItem(const Platform::ObjectID& id, const Platform::EntityDescription* itemEntity);

    std::unique_ptr<Platform::ManagedObjectContext> m_context;
    std::shared_ptr<Platform::SearchIndex> m_index;
    TolvanLogging::InjectedLogger m_logger { "SearchService" };
    std::atomic<bool> m_isStopping { false };
    // Indexing queue only.
    bool m_isFollowing { false };
    bool m_isCatchUpScheduled { false };
    Platform::AnyCancellable m_mergeObservation;
};

} // namespace TolvanCore
