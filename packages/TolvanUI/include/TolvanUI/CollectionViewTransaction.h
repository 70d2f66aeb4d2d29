#pragma once

#include <compare>
#include <set>

namespace TolvanUI {

// One batch of changes to the strip's cells, as its owner describes them:
// deletions, updates and move sources are indexes before the batch;
// insertions and move targets are indexes after it. A plain value.
struct CollectionViewTransaction {
    struct Move {
        int from { 0 }; // before the batch
        int to { 0 }; // after the batch
        auto operator<=>(const Move&) const = default;
    };

    std::set<int> deletions;
    std::set<int> insertions;
    std::set<Move> moves;
    std::set<int> updates;

    // The cell count the batch leaves behind `countBefore` cells.
    int countAfter(int countBefore) const
    {
        return countBefore + static_cast<int>(insertions.size()) - static_cast<int>(deletions.size());
    }
    // Whether any cell changes its index, comes or goes; an update-only batch does not.
    bool changesPositions() const { return !deletions.empty() || !insertions.empty() || !moves.empty(); }

    bool operator==(const CollectionViewTransaction&) const = default;
};

} // namespace TolvanUI
