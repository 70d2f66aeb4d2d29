#include <TolvanUI/CollectionView.h>

#include <TolvanUI/CollectionViewIndexMapping.h>
#include <TolvanUI/MediaTimingFunction.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/BuildInfo.h>
#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/SystemLog.h>

#include <algorithm>
#include <string>

namespace TolvanUI {

namespace {

const Platform::SystemLogger& logger()
{
    static const Platform::SystemLogger logger(std::string(Platform::kBundleIdentifier), "CollectionView");
    return logger;
}

} // namespace

void CollectionView::performBatchUpdates(const Transaction& transaction, Animated animated,
    std::function<void()> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const int countAfter = m_dataSource ? std::max(0, m_dataSource->numberOfCells()) : 0;
    auto mapping = CollectionViewIndexMapping::make(transaction, m_cellCount, countAfter);
    if (mapping.isError()) {
        // Which cell is which cannot be known; reading everything again is
        // the one answer that shows the data as it is.
        logger().write(Platform::LogType::Error,
            "Batch does not fit the data source (" + mapping.error().message + "; " + std::to_string(m_cellCount)
                + " cells before, " + std::to_string(countAfter) + " now); reloading");
        reloadData();
        if (completion)
            completion();
        return;
    }
    applyMapping(mapping.value(), transaction, animated, std::move(completion));
}

void CollectionView::applyMapping(const CollectionViewIndexMapping& mapping, const Transaction&, Animated animated,
    std::function<void()> completion)
{
    const CollectionViewIndexRange rangeBefore = m_layout.indexesOfCells(m_scrollView->visibleRect());
    m_cellCount = mapping.countAfter();
    updateContentSize();

    // The cards in view stay still: the offset follows the first visible
    // card by as many strides as cells came or went left of it. A cell's
    // place on screen before the batch is then the frame of its old index
    // plus the shift.
    const int shift = mapping.anchorShift(rangeBefore.isEmpty() ? 0 : rangeBefore.first);
    if (shift != 0) {
        const QPointF offset = m_scrollView->contentOffset();
        m_scrollView->setShouldSilenceScrollingEvents(true);
        m_scrollView->setBoundsOrigin(QPointF(offset.x() + shift * m_layout.stride(), offset.y()));
        m_scrollView->setShouldSilenceScrollingEvents(false);
    }
    const CollectionViewIndexRange range = m_layout.indexesOfCells(m_scrollView->visibleRect());
    m_selection = mapping.carrySelection(m_selection);
    if (m_isOffScreen) {
        // Nothing to animate on a hidden strip; its cells are made on show.
        deferCells();
        updatePlaceholderVisibility();
        if (completion)
            completion();
        return;
    }

    std::map<int, Cell*> before = std::exchange(m_visibleCells, {});
    std::vector<QPointer<Cell>> deleted;
    bool somethingMovesInView = false;
    // Cells remade below come straight back out of their queues.
    m_isRemakingCells = true;
    for (const auto& [oldIndex, shown] : before) {
        const QRectF was = m_layout.frameForCell(oldIndex + shift);
        const std::optional<int> newIndex = mapping.newIndex(oldIndex);
        if (!newIndex) {
            // Fades where it is; recycled once the animation ends.
            placeCell(*shown, was);
            deleted.emplace_back(shown);
            somethingMovesInView = somethingMovesInView || rangeBefore.contains(oldIndex);
            continue;
        }
        if (!rangeBefore.contains(oldIndex) && !range.contains(*newIndex)) {
            // Out of view before and after: a cell that an earlier batch
            // slid out and whose animation this batch cut short. Batches that
            // come faster than their animations (one per save, in a burst of
            // saves) would otherwise keep every such cell, and each batch
            // would cost more than the last.
            recycleCell(shown);
            continue;
        }
        Cell* cell = shown;
        // A changed cell is made again. An unchanged one keeps its object and
        // content and is told its new index (its position may show in it); a
        // kept one is made again when the data source cannot do that.
        const bool reindexed = !mapping.isUpdated(oldIndex) && m_dataSource
            && m_dataSource->reindexCell(*this, *cell, *newIndex);
        if (mapping.isUpdated(oldIndex)
            || (!reindexed && mapping.fate(oldIndex) == CollectionViewIndexMapping::Fate::kept)) {
            recycleCell(cell);
            cell = insertCell(*newIndex);
        }
        placeCell(*cell, was);
        if (*newIndex != oldIndex + shift && (range.contains(*newIndex) || range.contains(oldIndex + shift)))
            somethingMovesInView = true;
        m_visibleCells.emplace(*newIndex, cell);
    }

    // Cells that come into view: one that was in the list slides in from
    // where it was (from at most a view's width beyond the edge), a new one
    // appears in its place.
    for (int index = range.first; index <= range.last && index < m_cellCount; ++index) {
        if (m_visibleCells.contains(index))
            continue;
        Cell* cell = insertCell(index);
        if (const std::optional<int> oldIndex = mapping.oldIndex(index)) {
            const int start = std::clamp(*oldIndex + shift, range.first - range.count(), range.last + range.count());
            placeCell(*cell, m_layout.frameForCell(start));
            somethingMovesInView = somethingMovesInView || start != index;
        } else {
            somethingMovesInView = true;
        }
        m_visibleCells.emplace(index, cell);
    }
    m_isRemakingCells = false;
    trimReuseQueues();

    updateCellsSelection();
    updatePlaceholderVisibility();

    // A batch that only updates cells, or changes nothing in view, is never animated.
    const Animated effective = animated == Animated::yes && somethingMovesInView ? Animated::yes : Animated::no;
    animate(std::nullopt, MediaTimingFunction::easeOut(), effective,
        [&] {
            for (const QPointer<Cell>& cell : deleted)
                Platform::setAlpha(*cell, 0.0);
            for (const auto& [index, cell] : m_visibleCells)
                Platform::setFrame(*cell, m_scrollView->documentRect(m_layout.frameForCell(index)));
        },
        [strip = QPointer<CollectionView>(this), deleted, completion = std::move(completion)] {
            if (strip) {
                for (const QPointer<Cell>& cell : deleted) {
                    if (cell)
                        strip->recycleCell(cell);
                }
            }
            if (completion)
                completion();
            // Cells that slid out of view go back to their queues, and cells
            // for indexes that came into view without a cell are made.
            Platform::DispatchQueue::main().async([strip] {
                if (strip)
                    strip->layoutCells();
            });
        });
}

} // namespace TolvanUI
