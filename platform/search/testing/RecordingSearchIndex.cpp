#include "RecordingSearchIndex.h"

#include <Platform/Fatal.h>
#include <Platform/SqliteSearchIndex.h>

#include <utility>

namespace Platform {

namespace {

std::shared_ptr<SearchIndex> makeMemoryIndex()
{
    auto index = SqliteSearchIndex::openInMemory();
    if (!index)
        fatalError("RecordingSearchIndex: " + index.error().message);
    return std::move(*index);
}

} // namespace

RecordingSearchIndex::RecordingSearchIndex()
    : RecordingSearchIndex(makeMemoryIndex())
{
}

RecordingSearchIndex::RecordingSearchIndex(std::shared_ptr<SearchIndex> wrapped)
    : m_wrapped(std::move(wrapped))
{
}

std::vector<std::size_t> RecordingSearchIndex::indexedBatchSizes() const
{
    std::lock_guard lock(m_mutex);
    return m_batchSizes;
}

std::vector<QString> RecordingSearchIndex::deletedIdentifiers() const
{
    std::lock_guard lock(m_mutex);
    return m_deleted;
}

std::size_t RecordingSearchIndex::searchCount() const
{
    std::lock_guard lock(m_mutex);
    return m_searchCount;
}

void RecordingSearchIndex::failSearches(std::optional<Error> error)
{
    std::lock_guard lock(m_mutex);
    m_searchError = std::move(error);
}

void RecordingSearchIndex::failCounts(std::optional<Error> error)
{
    std::lock_guard lock(m_mutex);
    m_countError = std::move(error);
}

void RecordingSearchIndex::failWrites(std::optional<Error> error)
{
    std::lock_guard lock(m_mutex);
    m_writeError = std::move(error);
}

void RecordingSearchIndex::beforeNextItemWrite(std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_beforeNextItemWrite = std::move(action);
}

Status RecordingSearchIndex::recordWrite(const std::vector<SearchableItem>& items, const std::vector<QString>& deleted,
    bool isRecorded)
{
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        if (!items.empty())
            action = std::exchange(m_beforeNextItemWrite, nullptr);
    }
    if (action)
        action();
    std::lock_guard lock(m_mutex);
    if (m_writeError)
        return *m_writeError;
    if (isRecorded)
        m_batchSizes.push_back(items.size());
    m_deleted.insert(m_deleted.end(), deleted.begin(), deleted.end());
    return {};
}

Status RecordingSearchIndex::apply(const SearchIndexUpdate& update)
{
    const bool isRecorded = !update.items.empty() || !update.deletedIdentifiers.empty() || update.metadata.empty();
    TOLVAN_TRY(recordWrite(update.items, update.deletedIdentifiers, isRecorded));
    return m_wrapped->apply(update);
}

Status RecordingSearchIndex::deleteAll()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_writeError)
            return *m_writeError;
    }
    return m_wrapped->deleteAll();
}

Result<std::vector<QString>> RecordingSearchIndex::search(const QString& term, std::size_t limit)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_searchCount;
        if (m_searchError)
            return *m_searchError;
    }
    return m_wrapped->search(term, limit);
}

Result<std::size_t> RecordingSearchIndex::count()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_countError)
            return *m_countError;
    }
    return m_wrapped->count();
}

Result<std::optional<QString>> RecordingSearchIndex::metadata(const QString& key)
{
    return m_wrapped->metadata(key);
}

class RecordingSearchIndex::Rebuild final : public SearchIndexRebuild {
public:
    Rebuild(RecordingSearchIndex& owner, std::unique_ptr<SearchIndexRebuild> wrapped)
        : m_owner(owner)
        , m_wrapped(std::move(wrapped))
    {
    }
    Status add(const std::vector<SearchableItem>& items) override
    {
        TOLVAN_TRY(m_owner.recordWrite(items, {}, true));
        return m_wrapped->add(items);
    }
    Status commit(const std::vector<std::pair<QString, QString>>& metadata) override
    {
        TOLVAN_TRY(m_owner.recordWrite({}, {}, false));
        return m_wrapped->commit(metadata);
    }

private:
    RecordingSearchIndex& m_owner;
    std::unique_ptr<SearchIndexRebuild> m_wrapped;
};

Result<std::unique_ptr<SearchIndexRebuild>> RecordingSearchIndex::startRebuild()
{
    TOLVAN_TRY(recordWrite({}, {}, false));
    auto wrapped = m_wrapped->startRebuild();
    TOLVAN_TRY(wrapped);
    return std::unique_ptr<SearchIndexRebuild>(std::make_unique<Rebuild>(*this, std::move(*wrapped)));
}

Result<bool> RecordingSearchIndex::needsRebuild()
{
    return m_wrapped->needsRebuild();
}

} // namespace Platform
