#pragma once

#include <Platform/Predicate.h>
#include <Platform/SortDescriptor.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// What to fetch: objects of one entity (and, by default, of its
// sub-entities) that match the predicate, in the sort order, after skipping
// `fetchOffset` and up to `fetchLimit` (0: no limit). With a batch size the
// answer costs ids only: rows load `fetchBatchSize` at a time on first
// access. A plain value.
struct FetchRequest {
    std::string entityName;
    std::optional<Predicate> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    std::size_t fetchLimit { 0 };
    std::size_t fetchOffset { 0 };
    std::size_t fetchBatchSize { 0 };
    bool includesSubentities { true };
    // Whether the context's unsaved inserts, updates and deletes count.
    bool includesPendingChanges { true };

    explicit FetchRequest(std::string entity = {})
        : entityName(std::move(entity))
    {
    }
};

} // namespace Platform
