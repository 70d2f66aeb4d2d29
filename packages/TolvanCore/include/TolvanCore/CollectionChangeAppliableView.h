#pragma once

#include <TolvanCore/CollectionChange.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <vector>

namespace TolvanCore {

// A position in a collection view; collections of this package have one
// section, so `section` is always 0.
struct IndexPath {
    std::int64_t section { 0 };
    std::int64_t item { 0 };
    auto operator<=>(const IndexPath&) const = default;
};

// A collection view that can apply one CollectionChange as one batch update.
// Implementations wrap a concrete view; `insertItems`, `deleteItems` and
// `reloadItems` treat their list as a set (a path given twice counts once).
//
// Thread: the view's (main) thread.
class CollectionChangeAppliableView {
public:
    using Updates = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    virtual ~CollectionChangeAppliableView() = default;

    // Re-reads everything.
    virtual void reloadData() = 0;
    // Runs `updates` as one batch, then `completion`; either may be empty.
    virtual void performBatchUpdates(Updates updates, Completion completion) = 0;
    // After the batch.
    virtual void insertItems(const std::vector<IndexPath>& indexPaths) = 0;
    // Before the batch.
    virtual void deleteItems(const std::vector<IndexPath>& indexPaths) = 0;
    virtual void reloadItems(const std::vector<IndexPath>& indexPaths) = 0;
    virtual void moveItem(IndexPath from, IndexPath to) = 0;

    // `reload` re-reads the view and completes at once with true. A change
    // set becomes one batch of single-path calls in the order a batch update
    // needs: deletions (descending), insertions (ascending), moves (as
    // reported), then reloads of the updated positions (ascending).
    void apply(const CollectionChange& change, Completion completion = {});
};

} // namespace TolvanCore
