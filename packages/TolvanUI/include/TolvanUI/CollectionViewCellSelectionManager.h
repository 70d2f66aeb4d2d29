#pragma once

#include <TolvanUI/CollectionViewSelectionMode.h>

#include <optional>
#include <vector>

namespace TolvanUI {

// The strip's selection: the selected indexes in the order they were
// selected (the last is the most recent, the one keys move from), the number
// of cells they refer to, and the anchor a Shift-click extends from.
//
// Every selected index lies in 0 ..< cellCount; indexes outside it given to
// `select` are ignored. A plain value with no thread of its own.
class CollectionViewCellSelectionManager {
public:
    // No cells, nothing selected, no anchor.
    CollectionViewCellSelectionManager() = default;
    // Selects `selectedIndexes`, or the first cell when that is empty and
    // there are cells; the anchor is the last selected index. A list longer
    // than the cell count is a programming error that stops the process.
    CollectionViewCellSelectionManager(int cellCount, std::vector<int> selectedIndexes);

    const std::vector<int>& selectedIndexes() const { return m_selectedIndexes; }
    int cellCount() const { return m_cellCount; }
    std::optional<int> rangeStartIndex() const { return m_rangeStartIndex; }
    bool contains(int index) const;

    // Applies a click or key on `index` with the rule of `mode`.
    void select(int index, CollectionViewSelectionMode mode);
    // Every index in ascending order; the anchor is the last one.
    void selectAll();

    // The list cut where neighbours differ by anything but exactly one, up
    // or down; fewer than two indexes make one run.
    static std::vector<std::vector<int>> contiguousRuns(const std::vector<int>& indexes);

    bool operator==(const CollectionViewCellSelectionManager&) const = default;

private:
    void toggle(int index);
    void extendRange(int index);

    std::vector<int> m_selectedIndexes;
    int m_cellCount { 0 };
    std::optional<int> m_rangeStartIndex;
};

} // namespace TolvanUI
