#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace TolvanUI {

// The indexes first to last, both included; empty when last < first.
struct CollectionViewIndexRange {
    int first { 0 };
    int last { -1 };

    bool isEmpty() const { return last < first; }
    int count() const { return isEmpty() ? 0 : last - first + 1; }
    bool contains(int index) const { return index >= first && index <= last; }
    bool operator==(const CollectionViewIndexRange&) const = default;
};

// The strip's arithmetic: square cells of one size in a row, each one's
// frame, the content's width and the cells a rectangle shows all follow from
// an index in closed form, without measuring a cell. Coordinates are the
// document's, y down: a cell's top is the top inset.
//
// A plain value with no thread of its own. A strip not higher than its top
// and bottom insets has no cell size and shows no cells.
struct CollectionViewContentLayout {
    int cellCount { 0 };
    double interitemSpacing { 24 };
    QMarginsF edgeInsets { 24, 8, 24, 24 }; // left, top, right, bottom
    double contentHeight { 0 };

    // The side of every (square) cell: the height less the top and bottom insets.
    double cellSide() const { return contentHeight - (edgeInsets.top() + edgeInsets.bottom()); }
    // From one cell's left edge to the next one's.
    double stride() const { return cellSide() + interitemSpacing; }
    QSizeF cellSize() const { return QSizeF(cellSide(), cellSide()); }

    QRectF frameForCell(int index) const;
    // To the right inset past the last cell; with no cells, left + right − spacing.
    double contentWidth() const;
    QSizeF contentSize() const { return QSizeF(contentWidth(), contentHeight); }

    // The cells that any part of `rect` shows, counting the gap after each
    // cell as its own: empty with no cells, an empty rectangle or no cell size.
    CollectionViewIndexRange indexesOfCells(const QRectF& rect) const;

    // The document's size in a view of `viewSize`: the content's, unless the
    // view's area is at least as large, when it is the view's.
    QSizeF documentSize(const QSizeF& viewSize) const;

    // The scroll offset x after the strip's height becomes `newContentHeight`
    // that keeps the cell at `firstVisibleIndex` where it was on screen; the
    // offset unchanged when no cell is visible.
    double offsetKeepingCellInPlace(double offsetX, std::optional<int> firstVisibleIndex, double newContentHeight) const;

    bool operator==(const CollectionViewContentLayout&) const = default;
};

} // namespace TolvanUI
