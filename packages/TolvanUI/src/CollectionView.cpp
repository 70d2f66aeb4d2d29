#include <TolvanUI/CollectionView.h>

#include <TolvanUI/MediaTimingFunction.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>
#include <Platform/Fatal.h>
#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QHideEvent>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace TolvanUI {

CollectionView::CollectionView(QWidget* parent)
    : CollectionViewBaseView(parent)
    , m_scrollView(new ScrollView(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The scroll view dies with the strip, so its callback may hold the strip.
    m_scrollView->setOnScroll([this](double) { layoutCells(); });
    m_scrollView->setGeometry(rect());
}

CollectionView::~CollectionView() = default;

std::string CollectionView::reuseKey(const std::type_info& cellClass)
{
    // The readable class name; each class has its own, always the same one.
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(cellClass.name(), nullptr, nullptr, &status),
        &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(cellClass.name());
}

void CollectionView::setEmptyPlaceholderView(QWidget* view)
{
    if (QWidget* previous = m_placeholder.data(); previous && previous != view) {
        previous->hide();
        previous->deleteLater();
    }
    m_placeholder = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->raise();
    updatePlaceholderVisibility();
}

void CollectionView::updatePlaceholderVisibility()
{
    if (QWidget* placeholder = m_placeholder.data())
        placeholder->setVisible(m_cellCount == 0);
}

void CollectionView::setDimmingMode(DimmingMode mode)
{
    m_dimmingMode = mode;
    updateCellsDimming();
}

bool CollectionView::cellsAreDimmed() const
{
    switch (m_dimmingMode) {
    case DimmingMode::automatic:
        return !m_isFirstResponder;
    case DimmingMode::normal:
        return false;
    case DimmingMode::dimmed:
        return true;
    }
    return false;
}

void CollectionView::updateCellsDimming()
{
    const bool dimmed = cellsAreDimmed();
    for (const auto& [index, cell] : m_visibleCells)
        cell->updateDimming(dimmed, Animated::yes);
}

void CollectionView::updateCellsSelection()
{
    for (const auto& [index, cell] : m_visibleCells)
        cell->setSelected(m_selection.contains(index), Animated::no);
}

void CollectionView::updateContentSize()
{
    m_layout.cellCount = m_cellCount;
    m_layout.contentHeight = height();
    // A strip not shown yet hears of no resize; its scroll view follows it here.
    if (m_scrollView->geometry() != rect())
        m_scrollView->setGeometry(rect());
    m_scrollView->setDocumentSize(m_layout.documentSize(QSizeF(size())));
}

void CollectionView::reloadData()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_cellCount = m_dataSource ? std::max(0, m_dataSource->numberOfCells()) : 0;
    m_layout.cellCount = m_cellCount;
    m_selection = CellSelectionManager(m_cellCount, {});
    // Silent: the cells are remade for the new range just below.
    m_scrollView->setShouldSilenceScrollingEvents(true);
    m_scrollView->setBoundsOrigin(QPointF(0, 0));
    m_scrollView->setShouldSilenceScrollingEvents(false);
    updateContentSize();
    remakeVisibleCells();
    updatePlaceholderVisibility();
}

void CollectionView::layoutCells(Force force)
{
    if (m_isOffScreen) {
        deferCells();
        return;
    }
    if (force == Force::yes) {
        remakeVisibleCells();
        return;
    }
    const CollectionViewIndexRange range = m_layout.indexesOfCells(m_scrollView->visibleRect());
    const bool unchanged = static_cast<int>(m_visibleCells.size()) == range.count()
        && (m_visibleCells.empty()
            || (m_visibleCells.begin()->first == range.first && m_visibleCells.rbegin()->first == range.last));
    if (unchanged)
        return;
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        if (!range.contains(it->first)) {
            recycleCell(it->second);
            it = m_visibleCells.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = range.first; index <= range.last && index < m_cellCount; ++index) {
        if (!m_visibleCells.contains(index))
            m_visibleCells.emplace(index, insertCell(index));
    }
}

void CollectionView::remakeVisibleCells()
{
    if (m_isOffScreen) {
        deferCells();
        return;
    }
    // Every shown cell goes back to its queue before any is made, so a
    // reload reuses all of them instead of rebuilding those past the limit.
    m_isRemakingCells = true;
    for (const auto& [index, cell] : m_visibleCells)
        recycleCell(cell);
    m_visibleCells.clear();
    const CollectionViewIndexRange range = m_layout.indexesOfCells(m_scrollView->visibleRect());
    for (int index = range.first; index <= range.last && index < m_cellCount; ++index)
        m_visibleCells.emplace(index, insertCell(index));
    m_isRemakingCells = false;
    trimReuseQueues();
}

void CollectionView::deferCells()
{
    // Queued past the limit: the next show takes every one of them back.
    m_isRemakingCells = true;
    for (const auto& [index, cell] : m_visibleCells)
        recycleCell(cell);
    m_isRemakingCells = false;
    m_visibleCells.clear();
    m_needsCellsRemade = true;
}

void CollectionView::showEvent(QShowEvent* event)
{
    CollectionViewBaseView::showEvent(event);
    m_isOffScreen = false;
    if (std::exchange(m_needsCellsRemade, false))
        remakeVisibleCells();
}

void CollectionView::hideEvent(QHideEvent* event)
{
    CollectionViewBaseView::hideEvent(event);
    // A hidden panel still hears of every copy: making cards for it would
    // read and decode items nobody sees. The cards shown stay as they are
    // until something changes, so showing the same list again is at once.
    m_isOffScreen = true;
}

void CollectionView::layoutVisibleCells()
{
    for (const auto& [index, cell] : m_visibleCells)
        placeCell(*cell, m_layout.frameForCell(index));
}

void CollectionView::placeCell(Cell& cell, const QRectF& frame)
{
    // At once, and ending a slide a batch left running on the cell.
    const QRect target = m_scrollView->documentRect(frame);
    Platform::AnimationContext::runWithoutAnimation([&] { Platform::setFrame(cell, target); });
}

CollectionView::Cell* CollectionView::insertCell(int index)
{
    if (!m_dataSource)
        Platform::fatalError("Must set data source before inserting cells");
    Cell* cell = m_dataSource->cell(*this, index);
    cell->updateDimming(cellsAreDimmed(), Animated::no);
    cell->setSelected(m_selection.contains(index), Animated::no);
    if (cell->parentWidget() != m_scrollView->documentView())
        cell->setParent(m_scrollView->documentView());
    placeCell(*cell, m_layout.frameForCell(index));
    cell->show();
    return cell;
}

void CollectionView::recycleCell(Cell* cell)
{
    cell->hide();
    cell->prepareForReuse();
    std::vector<Cell*>& queue = m_reuseQueues[reuseKey(typeid(*cell))];
    if (!m_isRemakingCells && static_cast<int>(queue.size()) >= kMaximumQueuedCellsPerClass) {
        // Later, since the cell may be the one whose event led here.
        cell->setParent(nullptr);
        cell->deleteLater();
        return;
    }
    // Queued cells wait as hidden children of the strip itself, out of the
    // document, and keep the strip's palette for their next configuration.
    cell->setParent(this);
    queue.push_back(cell);
}

CollectionView::Cell* CollectionView::dequeueReusableCell(const std::type_info& cellClass,
    const std::function<Cell*()>& make)
{
    Cell* cell = takeQueuedCell(reuseKey(cellClass));
    if (!cell)
        cell = make();
    prepareDequeuedCell(*cell);
    return cell;
}

CollectionView::Cell* CollectionView::takeQueuedCell(const std::string& key)
{
    auto it = m_reuseQueues.find(key);
    if (it == m_reuseQueues.end() || it->second.empty())
        return nullptr;
    Cell* cell = it->second.back();
    it->second.pop_back();
    return cell;
}

void CollectionView::prepareDequeuedCell(Cell& cell)
{
    // A new cell is configured under the strip's palette, as a queued one is.
    if (!cell.parentWidget()) {
        cell.hide();
        cell.setParent(this);
    }
    // Batches fade deleted cells to 0 before they are queued.
    Platform::AnimationContext::runWithoutAnimation([&] { Platform::setAlpha(cell, 1.0); });
}

int CollectionView::queuedCellCount(const std::type_info& cellClass) const
{
    auto it = m_reuseQueues.find(reuseKey(cellClass));
    return it == m_reuseQueues.end() ? 0 : static_cast<int>(it->second.size());
}

void CollectionView::trimReuseQueues()
{
    for (auto& [key, queue] : m_reuseQueues) {
        while (static_cast<int>(queue.size()) > kMaximumQueuedCellsPerClass) {
            Cell* cell = queue.back();
            queue.pop_back();
            cell->setParent(nullptr);
            cell->deleteLater();
        }
    }
}

void CollectionView::setContentOffset(const QPointF& offset, Animated animated, ScrollView::Completion completion)
{
    m_scrollView->setContentOffset(offset, animated, std::move(completion));
}

void CollectionView::resizeEvent(QResizeEvent* event)
{
    CollectionViewBaseView::resizeEvent(event);
    // The first visible cell keeps its place on screen as the cell size
    // follows the height; worked out from the layout of the old size.
    if (!m_visibleCells.empty() && event->oldSize().isValid() && event->oldSize().height() != height()) {
        ContentLayout before = m_layout;
        before.contentHeight = event->oldSize().height();
        const double x = before.offsetKeepingCellInPlace(m_scrollView->contentOffset().x(),
            m_visibleCells.begin()->first, height());
        m_scrollView->setShouldSilenceScrollingEvents(true);
        m_scrollView->setBoundsOrigin(QPointF(x, m_scrollView->contentOffset().y()));
        m_scrollView->setShouldSilenceScrollingEvents(false);
    }
    m_scrollView->setGeometry(rect());
    if (QWidget* placeholder = m_placeholder.data())
        placeholder->setGeometry(rect());
    updateContentSize();
    layoutCells();
    layoutVisibleCells();
}

void CollectionView::changeEvent(QEvent* event)
{
    CollectionViewBaseView::changeEvent(event);
    // Cells resolve colours as they are configured: a new appearance makes
    // every visible cell again under it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        layoutCells(Force::yes);
}

void CollectionView::focusInEvent(QFocusEvent* event)
{
    CollectionViewBaseView::focusInEvent(event);
    m_isFirstResponder = true;
    updateCellsDimming();
}

void CollectionView::focusOutEvent(QFocusEvent* event)
{
    CollectionViewBaseView::focusOutEvent(event);
    m_isFirstResponder = false;
    updateCellsDimming();
}

} // namespace TolvanUI
