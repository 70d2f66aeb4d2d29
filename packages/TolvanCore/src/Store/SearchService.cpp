#include <TolvanCore/SearchService.h>

namespace TolvanCore {

void SearchService::startIndexing(Platform::PersistentContainer&)
{
    if (m_hasStartedIndexing.exchange(true)) {
        m_logger->warning("Indexing has already started");
        return;
    }
    // The indexer comes with system search; until then there is nothing to
    // check or rebuild, and saying so keeps the start-up log honest.
    m_logger->debug("Search indexing is not available yet; nothing to index");
}

} // namespace TolvanCore
