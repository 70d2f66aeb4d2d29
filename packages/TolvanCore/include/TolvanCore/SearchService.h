#pragma once

#include <TolvanLogging/InjectedLogger.h>

#include <atomic>

namespace Platform {
class PersistentContainer;
}

namespace TolvanCore {

// Keeps the system-search index of the store. Indexing itself is not built
// yet: starting it only records that it started, so a second start is still
// reported as the programming error it is. Made once, by the `searchService`
// registration; started on the main thread by the persistent stack.
class SearchService final {
public:
    SearchService() = default;
    SearchService(const SearchService&) = delete;
    SearchService& operator=(const SearchService&) = delete;

    // Called once by the persistent stack right after its store is loaded.
    void startIndexing(Platform::PersistentContainer& container);
    bool hasStartedIndexing() const { return m_hasStartedIndexing.load(); }

private:
    std::atomic<bool> m_hasStartedIndexing { false };
    TolvanLogging::InjectedLogger m_logger { "SearchService" };
};

} // namespace TolvanCore
