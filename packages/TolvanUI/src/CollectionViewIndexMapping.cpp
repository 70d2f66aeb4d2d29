/*
 * Translates cell indexes across one batch of insertions, deletions, moves and updates. make()
 * validates the batch and builds sorted lists of the old indexes that are vacated and the new ones
 * that are taken. Cells in neither list keep their relative order, so a lookup turns an index into
 * its rank among them and the rank into an index on the other side. The selection and the scroll
 * anchor are carried over with the same lists.
 */
#include <TolvanUI/CollectionViewIndexMapping.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace TolvanUI {

namespace {

Platform::Error faultError(CollectionViewIndexMapping::Fault fault, const std::string& message)
{
    return Platform::Error { fault, message };
}

bool sortedContains(const std::vector<int>& sorted, int value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

// Strictly below: an entry equal to the value isn't counted.
int countBelow(const std::vector<int>& sorted, int value)
{
    return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

std::vector<int> gapsOf(const std::vector<int>& sorted)
{
    std::vector<int> gaps(sorted.size());
    // Entry minus position is the number of free slots before that entry: {2, 3, 7} gives {2, 2,
    // 5}. For sorted, distinct entries this never decreases, which the binary searches by rank
    // rely on.
    for (std::size_t index = 0; index < sorted.size(); ++index)
        gaps[index] = sorted[index] - static_cast<int>(index);
    return gaps;
}

// The sorted union of two sorted lists; false when they share an entry.
bool mergeDistinct(const std::vector<int>& a, const std::vector<int>& b, std::vector<int>& merged)
{
    merged.clear();
    merged.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
    // Equal neighbours also reveal a repeat within one list, such as two moves to the same target.
    return std::adjacent_find(merged.begin(), merged.end()) == merged.end();
}

std::optional<int> outsideOf(const std::set<int>& indexes, int count)
{
    // A set is ordered, so checking its two ends covers the entries between them. A negative index
    // is reported before one that is too large.
    if (!indexes.empty() && (*indexes.begin() < 0 || *indexes.rbegin() >= count))
        return *indexes.begin() < 0 ? *indexes.begin() : *indexes.rbegin();
    return std::nullopt;
}

} // namespace

Platform::Result<CollectionViewIndexMapping> CollectionViewIndexMapping::make(
    const CollectionViewTransaction& transaction, int countBefore, int countAfter)
{
    if (countBefore < 0 || countAfter < 0 || transaction.countAfter(countBefore) != countAfter)
        return faultError(Fault::countMismatch,
            std::to_string(countBefore) + " cells with " + std::to_string(transaction.insertions.size())
                + " insertions and " + std::to_string(transaction.deletions.size()) + " deletions do not make "
                + std::to_string(countAfter));
    // Deletions and updates are old indexes and checked against the old count; insertions are new
    // indexes and checked against the new one.
    if (auto index = outsideOf(transaction.deletions, countBefore))
        return faultError(Fault::deletionOutOfRange, "Deletion at " + std::to_string(*index) + " of " + std::to_string(countBefore));
    if (auto index = outsideOf(transaction.updates, countBefore))
        return faultError(Fault::updateOutOfRange, "Update at " + std::to_string(*index) + " of " + std::to_string(countBefore));
    if (auto index = outsideOf(transaction.insertions, countAfter))
        return faultError(Fault::insertionOutOfRange, "Insertion at " + std::to_string(*index) + " of " + std::to_string(countAfter));

    CollectionViewIndexMapping mapping;
    mapping.m_countBefore = countBefore;
    mapping.m_countAfter = countAfter;
    mapping.m_deletions.assign(transaction.deletions.begin(), transaction.deletions.end());
    mapping.m_updates.assign(transaction.updates.begin(), transaction.updates.end());
    std::vector<int> sources;
    std::vector<int> targets;
    for (const CollectionViewTransaction::Move& move : transaction.moves) {
        if (move.from < 0 || move.from >= countBefore)
            return faultError(Fault::moveSourceOutOfRange, "Move from " + std::to_string(move.from) + " of " + std::to_string(countBefore));
        if (move.to < 0 || move.to >= countAfter)
            return faultError(Fault::moveTargetOutOfRange, "Move to " + std::to_string(move.to) + " of " + std::to_string(countAfter));
        mapping.m_movesByFrom.emplace_back(move.from, move.to);
        mapping.m_movesByTo.emplace_back(move.to, move.from);
        sources.push_back(move.from);
        targets.push_back(move.to);
    }
    // The set orders moves by source already.
    std::sort(mapping.m_movesByTo.begin(), mapping.m_movesByTo.end());
    std::sort(targets.begin(), targets.end());

    const std::vector<int> insertions(transaction.insertions.begin(), transaction.insertions.end());
    // A move counts as leaving its old index and landing on its new one, so it enters both merged
    // lists. These calls fill the lists as well as checking them.
    if (!mergeDistinct(mapping.m_deletions, sources, mapping.m_removed))
        return faultError(Fault::moveSourceTakenTwice, "Two changes leave one index");
    if (!mergeDistinct(insertions, targets, mapping.m_placed))
        return faultError(Fault::targetTakenTwice, "Two changes land on one index");
    mapping.m_removedGaps = gapsOf(mapping.m_removed);
    mapping.m_placedGaps = gapsOf(mapping.m_placed);
    return mapping;
}

CollectionViewIndexMapping::Fate CollectionViewIndexMapping::fate(int oldIndex) const
{
    // An update doesn't change the fate; isUpdated() reports it separately.
    if (sortedContains(m_deletions, oldIndex))
        return Fate::deleted;
    // The comparison looks at the first member alone, so the 0 is mere filler.
    auto move = std::lower_bound(m_movesByFrom.begin(), m_movesByFrom.end(), std::pair(oldIndex, 0),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (move != m_movesByFrom.end() && move->first == oldIndex)
        return Fate::moved;
    return Fate::kept;
}

std::optional<int> CollectionViewIndexMapping::newIndex(int oldIndex) const
{
    if (oldIndex < 0 || oldIndex >= m_countBefore || sortedContains(m_deletions, oldIndex))
        return std::nullopt;
    auto move = std::lower_bound(m_movesByFrom.begin(), m_movesByFrom.end(), std::pair(oldIndex, 0),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (move != m_movesByFrom.end() && move->first == oldIndex)
        return move->second;
    // Take six cells, delete 1, move 4 to 0 and insert at 3: the removed list is {1, 4}, the
    // placed list {0, 3} with gaps {0, 2}. Old cell 3 has one removed cell below it, so its rank
    // is 2; both gaps are at most 2, so it lands on 4.
    return newIndexOfRank(oldIndex - countBelow(m_removed, oldIndex));
}

std::optional<int> CollectionViewIndexMapping::oldIndex(int newIndex) const
{
    if (newIndex < 0 || newIndex >= m_countAfter)
        return std::nullopt;
    if (sortedContains(m_placed, newIndex)) {
        auto move = std::lower_bound(m_movesByTo.begin(), m_movesByTo.end(), std::pair(newIndex, 0),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        if (move != m_movesByTo.end() && move->first == newIndex)
            return move->second;
        // A placed index that no move targets was inserted and has no old cell.
        return std::nullopt;
    }
    return oldIndexOfRank(newIndex - countBelow(m_placed, newIndex));
}

bool CollectionViewIndexMapping::isUpdated(int oldIndex) const
{
    return sortedContains(m_updates, oldIndex);
}

int CollectionViewIndexMapping::anchorShift(int firstVisibleIndex) const
{
    // Two cells placed before the first visible one and one removed there give a shift of 1.
    return countBelow(m_placed, firstVisibleIndex) - countBelow(m_removed, firstVisibleIndex);
}

CollectionViewCellSelectionManager CollectionViewIndexMapping::carrySelection(
    const CollectionViewCellSelectionManager& selection) const
{
    std::vector<int> carried;
    carried.reserve(selection.selectedIndexes().size());
    // List order is kept, so the latest surviving cell stays last and the constructor makes it the
    // new range anchor.
    for (int index : selection.selectedIndexes()) {
        if (std::optional<int> moved = newIndex(index))
            carried.push_back(*moved);
    }
    // When no selected cell survives, the smallest old index is selected, or the last cell if the
    // list is now shorter: {4, 6} gives 4 among five cells and 2 among three.
    if (carried.empty() && m_countAfter > 0) {
        const std::vector<int>& before = selection.selectedIndexes();
        const int smallest = before.empty() ? 0 : *std::min_element(before.begin(), before.end());
        carried.push_back(std::clamp(smallest, 0, m_countAfter - 1));
    }
    return CollectionViewCellSelectionManager(m_countAfter, std::move(carried));
}

// The rank-th free slot: every placed entry with at most `rank` kept cells
// before it lies before that slot.
int CollectionViewIndexMapping::newIndexOfRank(int rank) const
{
    // upper_bound rather than lower_bound, since an entry whose gap equals the rank still lies
    // before the slot: with 0 placed, rank 0 goes to 1.
    return rank + static_cast<int>(std::upper_bound(m_placedGaps.begin(), m_placedGaps.end(), rank) - m_placedGaps.begin());
}

int CollectionViewIndexMapping::oldIndexOfRank(int rank) const
{
    return rank + static_cast<int>(std::upper_bound(m_removedGaps.begin(), m_removedGaps.end(), rank) - m_removedGaps.begin());
}

} // namespace TolvanUI
