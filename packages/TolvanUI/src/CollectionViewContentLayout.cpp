/*
 * Computes the geometry of a single row of square cells, one stride apart inside the edge insets.
 * It maps an index to a frame and a rectangle back to an index range, and sizes the document. It
 * also corrects the scroll offset when a new height changes the cell side.
 */
#include <TolvanUI/CollectionViewContentLayout.h>

#include <algorithm>
#include <cmath>

namespace TolvanUI {

QRectF CollectionViewContentLayout::frameForCell(int index) const
{
    return QRectF(edgeInsets.left() + stride() * index, edgeInsets.top(), cellSide(), cellSide());
}

double CollectionViewContentLayout::contentWidth() const
{
    return edgeInsets.right() + edgeInsets.left() + stride() * (cellCount - 1) + cellSide();
}

CollectionViewIndexRange CollectionViewContentLayout::indexesOfCells(const QRectF& rect) const
{
    // Rules out a zero stride before the divisions below.
    if (cellCount < 1 || rect.isEmpty() || cellSide() <= 0 || stride() <= 0)
        return {};
    // In doubles first: a rectangle far outside the strip must not overflow
    // an int on its way to being clamped.
    const double first = std::floor((rect.left() - edgeInsets.left()) / stride());
    const double last = std::floor((rect.right() - edgeInsets.right()) / stride());
    // Clamping both ends means a rectangle wholly beyond one end still yields the nearest cell,
    // not an empty range.
    const int low = first < 0 ? 0 : static_cast<int>(std::min<double>(cellCount - 1, first));
    const int high = last >= cellCount ? cellCount - 1 : static_cast<int>(std::max<double>(0, last));
    return { low, high };
}

QSizeF CollectionViewContentLayout::documentSize(const QSizeF& viewSize) const
{
    if (viewSize.width() * viewSize.height() < contentHeight * contentWidth())
        return contentSize();
    return viewSize;
}

double CollectionViewContentLayout::offsetKeepingCellInPlace(double offsetX, std::optional<int> firstVisibleIndex,
    double newContentHeight) const
{
    if (!firstVisibleIndex)
        return offsetX;
    const double newSide = newContentHeight - (edgeInsets.top() + edgeInsets.bottom());
    const double index = *firstVisibleIndex;
    // The insets cancel out, so with cell 4 and a side growing from 100 to 120 the offset moves by
    // 80.
    return offsetX + (edgeInsets.left() + (interitemSpacing + newSide) * index)
        - (edgeInsets.left() + (interitemSpacing + cellSide()) * index);
}

} // namespace TolvanUI
