#pragma once

#include <Platform/SearchIndex.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {

// A search index for tests: passes every call to a real index (an in-memory
// SQLite one unless given), records what was written, and answers chosen
// calls with an error instead. Thread-safe.
class RecordingSearchIndex final : public SearchIndex {
public:
    RecordingSearchIndex();
    explicit RecordingSearchIndex(std::shared_ptr<SearchIndex> wrapped);

    // The number of items of each `apply` call, in order; calls that only
    // set bookkeeping values are left out.
    std::vector<std::size_t> indexedBatchSizes() const;
    std::vector<QString> deletedIdentifiers() const;
    std::size_t searchCount() const;

    // From now on, each such call answers the error and changes nothing.
    void failSearches(std::optional<Error> error);
    void failCounts(std::optional<Error> error);
    void failWrites(std::optional<Error> error);
    // Runs `action` once, on the writing thread, before the next `apply`
    // that writes items is passed on.
    void beforeNextItemWrite(std::function<void()> action);

    // SearchIndex
    Status apply(const SearchIndexUpdate& update) override;
    Status deleteAll() override;
    Result<std::vector<QString>> search(const QString& term, std::size_t limit) override;
    Result<std::size_t> count() override;
    Result<std::optional<QString>> metadata(const QString& key) override;
    // A rebuild's batches are recorded and failed like `apply`'s.
    Result<std::unique_ptr<SearchIndexRebuild>> startRebuild() override;
    Result<bool> needsRebuild() override;

private:
    class Rebuild;
    // The write check and record of a batch of `items`.
    Status recordWrite(const std::vector<SearchableItem>& items, const std::vector<QString>& deleted, bool isRecorded);

    std::shared_ptr<SearchIndex> m_wrapped;
    mutable std::mutex m_mutex;
    std::vector<std::size_t> m_batchSizes;
    std::vector<QString> m_deleted;
    std::size_t m_searchCount { 0 };
    std::optional<Error> m_searchError;
    std::optional<Error> m_countError;
    std::optional<Error> m_writeError;
    std::function<void()> m_beforeNextItemWrite;
};

} // namespace Platform
