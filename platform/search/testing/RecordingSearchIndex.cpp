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

Status RecordingSearchIndex::apply(const SearchIndexUpdate& update)
{
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        if (!update.items.empty())
            action = std::exchange(m_beforeNextItemWrite, nullptr);
    }
    if (action)
        action();
    {
        std::lock_guard lock(m_mutex);
        if (m_writeError)
            return *m_writeError;
        if (!update.items.empty() || !update.deletedIdentifiers.empty() || update.metadata.empty())
            m_batchSizes.push_back(update.items.size());
        m_deleted.insert(m_deleted.end(), update.deletedIdentifiers.begin(), update.deletedIdentifiers.end());
    }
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

} // namespace Platform
