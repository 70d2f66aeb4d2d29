/*
 * Handles selecting cells, scrolling to them and finding the cell at a point. A selection change
 * goes to m_selection first, then to the cells' look, then to a scroll whose completion asks the
 * delegate for the preview.
 */
#include <TolvanUI/CollectionView.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanUI {

void CollectionView::selectCell(int index, CollectionViewSelectionMode mode, Animated animated)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Selecting the one cell already selected ends here, with no scroll and no preview.
    if (m_selection.selectedIndexes() == std::vector<int> { index })
        return;
    m_selection.select(index, mode);
    updateCellsSelection();
    if (m_selection.selectedIndexes().empty())
        return;
    // The completion may run after this view is gone, hence the QPointer instead of a captured
    // this.
    scrollToCell(m_selection.selectedIndexes().back(), animated,
        [strip = QPointer<CollectionView>(this), index](bool finished) {
            CollectionView* view = strip.data();
            if (finished && view && view->m_delegate)
                view->m_delegate->showPreview(*view, index);
        });
}

void CollectionView::selectAll()
{
    m_selection.selectAll();
    updateCellsSelection();
}

void CollectionView::scrollToCell(int index, Animated animated, ScrollView::Completion completion)
{
    const double margin = m_layout.interitemSpacing * 1.5;
    const QRectF cell = m_layout.frameForCell(index);
    const QRectF visible = m_scrollView->visibleRect();
    double x = visible.x();
    // Leaves a stride and the margin between the cell's left edge and the right edge of the view:
    // width 500, stride 110 and spacing 10 (margin 15) put a cell at 600 on x = 225.
    if (visible.right() < cell.right())
        x = cell.left() - (visible.width() - m_layout.stride() - margin);
    else if (cell.left() < visible.left())
        x = cell.left() - (margin + m_layout.interitemSpacing);
    const QPointF target(x, visible.y());
    // A cell already partly in view completes at once, without waiting for the scroll; the test
    // uses the rectangle from before the scroll.
    if (cell.intersects(visible)) {
        m_scrollView->setContentOffset(target, animated);
        if (completion)
            completion(true);
        return;
    }
    m_scrollView->setContentOffset(target, animated, std::move(completion));
}

std::optional<int> CollectionView::indexOfCell(const QPointF& contentPoint) const
{
    for (const auto& [index, cell] : m_visibleCells) {
        if (m_layout.frameForCell(index).contains(contentPoint))
            return index;
    }
    return std::nullopt;
}

} // namespace TolvanUI
