#pragma once

#include <TolvanUI/CollectionViewCellSelectionManager.h>
#include <TolvanUI/CollectionViewTransaction.h>

#include <Platform/Result.h>

#include <optional>
#include <utility>
#include <vector>

namespace TolvanUI {

// Where a batch sends every cell: built the standard way, the deletions and
// the move sources leave the old list, then the insertions and the move
// targets take their new indexes, and every other cell keeps its order in
// the slots left over. Moves never act on inserted cells, so no two cells
// land on one index.
//
// Each lookup costs a binary search over the batch, never a walk over the
// cells, so a batch on 100,000 cells costs what it costs on ten.
//
// Made only from a transaction that fits the cell counts (`make`); a plain
// value with no thread of its own.
class CollectionViewIndexMapping {
public:
    enum class Fault {
        countMismatch = 1, // the count before plus insertions minus deletions is not the count after
        deletionOutOfRange,
        updateOutOfRange,
        moveSourceOutOfRange,
        moveSourceTakenTwice, // two moves leave one index, or a move leaves a deleted index
        insertionOutOfRange,
        moveTargetOutOfRange,
        targetTakenTwice, // two moves, or a move and an insertion, land on one index
    };

    // What the batch does to a cell that was there before it.
    enum class Fate { kept, moved, deleted };

    // The mapping of `transaction` from `countBefore` cells to `countAfter`
    // (the count the data source now answers); an Error whose code is a
    // Fault when the two do not fit. A view that gets an error cannot know
    // which cell is which and reloads instead.
    static Platform::Result<CollectionViewIndexMapping> make(const CollectionViewTransaction& transaction,
        int countBefore, int countAfter);

    int countBefore() const { return m_countBefore; }
    int countAfter() const { return m_countAfter; }

    // For an index in 0 ..< countBefore.
    Fate fate(int oldIndex) const;
    // Where a cell goes; none for a deleted cell or an index outside 0 ..< countBefore.
    std::optional<int> newIndex(int oldIndex) const;
    // Where a cell came from; none for an inserted cell or an index outside 0 ..< countAfter.
    std::optional<int> oldIndex(int newIndex) const;
    bool isUpdated(int oldIndex) const;

    // How many strides the scroll offset moves so that the strip stays put
    // around `firstVisibleIndex` (the smallest visible index before the batch,
    // 0 with none): the cells inserted or moved to below it, less the cells
    // deleted or moved from below it. Moves count in both directions, and a
    // cell inserted or moved to the first visible slot or after it lands in
    // view instead of left of it. After the offset moves, a cell's old place
    // on screen is the frame of its old index plus the shift.
    int anchorShift(int firstVisibleIndex) const;

    // The selection after the batch: the same cells at their new indexes, in
    // the same order, deleted ones dropped. When none is left and cells
    // remain, the cell at the smallest old selected index (0 with none),
    // kept within the new count.
    CollectionViewCellSelectionManager carrySelection(const CollectionViewCellSelectionManager& selection) const;

private:
    CollectionViewIndexMapping() = default;

    // The index of the kept cell of rank `rank` among the kept cells.
    int newIndexOfRank(int rank) const;
    int oldIndexOfRank(int rank) const;

    int m_countBefore { 0 };
    int m_countAfter { 0 };
    std::vector<int> m_deletions; // ascending
    std::vector<int> m_updates; // ascending
    std::vector<std::pair<int, int>> m_movesByFrom; // (from, to), ascending
    std::vector<std::pair<int, int>> m_movesByTo; // (to, from), ascending
    std::vector<int> m_removed; // old indexes leaving the list: deletions and move sources, ascending
    std::vector<int> m_placed; // new indexes taken: insertions and move targets, ascending
    // m_removed[j] − j and m_placed[j] − j: the kept cells before each entry,
    // ascending, so a kept cell's rank finds its index by one binary search.
    std::vector<int> m_removedGaps;
    std::vector<int> m_placedGaps;
};

constexpr Platform::ErrorDomain errorDomainOf(CollectionViewIndexMapping::Fault)
{
    return Platform::ErrorDomain::CollectionView;
}

} // namespace TolvanUI
