/*
 * Keeps the selected indexes in the order they were selected, together with the anchor from which
 * a range is stretched. select() ignores an index outside the cell count and passes the rest on to
 * a single, toggle or range change. The last list entry counts as the latest one, and the anchor
 * follows it except in a range change, which leaves the anchor alone so that the next range starts
 * from the same cell.
 */
#include <TolvanUI/CollectionViewCellSelectionManager.h>

#include <Platform/Fatal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace TolvanUI {

CollectionViewCellSelectionManager::CollectionViewCellSelectionManager(int cellCount, std::vector<int> selectedIndexes)
    : m_selectedIndexes(std::move(selectedIndexes))
    , m_cellCount(cellCount)
{
    // A negative cell count is treated as zero; cast directly to an unsigned type it would become
    // a huge limit.
    if (m_selectedIndexes.size() > static_cast<std::size_t>(std::max(cellCount, 0)))
        Platform::fatalError("Selection of " + std::to_string(m_selectedIndexes.size()) + " indexes for "
            + std::to_string(cellCount) + " cells");
    // While there are cells, one is selected from the start. Without cells the list stays empty
    // and the anchor unset.
    if (m_selectedIndexes.empty() && cellCount > 0)
        m_selectedIndexes = { 0 };
    if (!m_selectedIndexes.empty())
        m_rangeStartIndex = m_selectedIndexes.back();
}

bool CollectionViewCellSelectionManager::contains(int index) const
{
    return std::find(m_selectedIndexes.begin(), m_selectedIndexes.end(), index) != m_selectedIndexes.end();
}

void CollectionViewCellSelectionManager::select(int index, CollectionViewSelectionMode mode)
{
    if (index < 0 || index >= m_cellCount)
        return;
    switch (mode) {
    case CollectionViewSelectionMode::single:
        m_selectedIndexes = { index };
        m_rangeStartIndex = index;
        return;
    case CollectionViewSelectionMode::toggle:
        toggle(index);
        return;
    case CollectionViewSelectionMode::range:
        extendRange(index);
        return;
    }
}

void CollectionViewCellSelectionManager::toggle(int index)
{
    auto found = std::find(m_selectedIndexes.begin(), m_selectedIndexes.end(), index);
    if (found == m_selectedIndexes.end()) {
        m_selectedIndexes.push_back(index);
        m_rangeStartIndex = index;
        return;
    }
    // The last selected cell stays: a toggle never empties the selection.
    if (m_selectedIndexes.size() == 1)
        return;
    // Removing 7 from {2, 5, 7} leaves the anchor on 5, the latest cell still selected.
    m_selectedIndexes.erase(found);
    m_rangeStartIndex = m_selectedIndexes.back();
}

void CollectionViewCellSelectionManager::extendRange(int index)
{
    if (!m_rangeStartIndex)
        return;
    const int start = *m_rangeStartIndex;
    const int low = std::min(start, index);
    const int high = std::max(start, index);

    // A run that touches the new range goes whole, so a second Shift-click
    // from the same anchor replaces the first one's range instead of adding
    // to it; islands elsewhere stay.
    std::vector<int> selection;
    for (const std::vector<int>& run : contiguousRuns(m_selectedIndexes)) {
        const bool overlaps = std::any_of(run.begin(), run.end(), [&](int member) { return member >= low && member <= high; });
        if (!overlaps)
            selection.insert(selection.end(), run.begin(), run.end());
    }
    // Walking from the anchor towards the index makes the clicked cell the last entry, whichever
    // way the range goes. With anchor 2 and {2, 3, 4, 5} selected, extending to 0 drops that run
    // and gives {2, 1, 0}.
    const int step = index >= start ? 1 : -1;
    for (int member = start;; member += step) {
        selection.push_back(member);
        if (member == index)
            break;
    }
    m_selectedIndexes = std::move(selection);
}

void CollectionViewCellSelectionManager::selectAll()
{
    m_selectedIndexes.clear();
    for (int index = 0; index < m_cellCount; ++index)
        m_selectedIndexes.push_back(index);
    m_rangeStartIndex = m_cellCount > 0 ? std::optional<int>(m_cellCount - 1) : std::nullopt;
}

std::vector<std::vector<int>> CollectionViewCellSelectionManager::contiguousRuns(const std::vector<int>& indexes)
{
    std::vector<std::vector<int>> runs;
    for (int index : indexes) {
        // Runs follow list order, not sorted order, and may go up or down: {2, 1, 0, 7} splits
        // into {2, 1, 0} and {7}.
        if (runs.empty() || std::abs(index - runs.back().back()) != 1)
            runs.push_back({ index });
        else
            runs.back().push_back(index);
    }
    return runs;
}

} // namespace TolvanUI
