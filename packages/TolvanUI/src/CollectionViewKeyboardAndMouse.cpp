/*
 * Turns key and mouse presses into selection changes, context menus and the start of a possible
 * drag. Navigation keys move or stretch the selection, and other keys go to the base class. A
 * press is counted first, then sorted into menu, single or double click. A single click on a
 * selected cell waits on a timer, which mouseMoveEvent() cancels when a drag may be under way.
 */
#include <TolvanUI/CollectionView.h>

#include <TolvanUI/CollectionViewNavigationKey.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/ModifierBits.h>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

namespace TolvanUI {

namespace {

// How long a plain click on a selected cell waits before narrowing the
// selection to it, so that the whole selection can still be dragged.
constexpr Platform::Duration kDragWait { 0.45 };

CollectionViewSelectionMode rangeOrSingle(std::uint64_t modifierFlags)
{
    return modifierFlags & Platform::ModifierBit::kShift ? CollectionViewSelectionMode::range
                                                         : CollectionViewSelectionMode::single;
}

} // namespace

void CollectionView::keyPressEvent(QKeyEvent* event)
{
    const Platform::Event key = Platform::Event::fromKeyEvent(*event, window()->windowHandle());
    const std::optional<CollectionViewNavigationKey> navigation = navigationKey(key, event->key());
    if (!navigation) {
        CollectionViewBaseView::keyPressEvent(event);
        return;
    }
    const CollectionViewSelectionMode mode = selectionModeForModifierFlags(key.modifierFlags);
    const std::vector<int>& selected = m_selection.selectedIndexes();
    switch (*navigation) {
    case CollectionViewNavigationKey::next:
    case CollectionViewNavigationKey::previous:
        // An arrow key has no cell to toggle, so this combination is left to the base class.
        if (mode == CollectionViewSelectionMode::toggle) {
            CollectionViewBaseView::keyPressEvent(event);
            return;
        }
        // Steps from the latest entry, not the highest: with {4, 3, 2} selected, the next key aims
        // at 3.
        if (!selected.empty())
            selectCell(selected.back() + (*navigation == CollectionViewNavigationKey::next ? 1 : -1), mode,
                Animated::yes);
        break;
    case CollectionViewNavigationKey::first:
        // The first and last keys know just range and single, so a toggle modifier counts as
        // single here.
        selectCell(0, rangeOrSingle(key.modifierFlags), Animated::no);
        break;
    case CollectionViewNavigationKey::last:
        selectCell(m_cellCount - 1, rangeOrSingle(key.modifierFlags), Animated::no);
        break;
    }
    event->accept();
}

QPointF CollectionView::contentPoint(const QPointF& viewPoint) const
{
    return viewPoint + m_scrollView->contentOffset();
}

void CollectionView::mousePressEvent(QMouseEvent* event)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Counted before any branch returns, so the counter also sees right-button presses and those
    // outside the cells.
    const int clickCount = m_clickCounter.registerPress(event->button(), event->globalPosition(), event->timestamp());
    if (event->button() == Qt::RightButton) {
        showCellMenu(*event);
        return;
    }
    const std::optional<int> index = indexOfCell(contentPoint(event->position()));
    const std::optional<Platform::Event> click
        = Platform::Event::fromMouseEvent(*event, clickCount, window()->windowHandle());
    // A third press in a row and a press outside the cells go to the base class, and the delegate
    // hears of neither.
    if (event->button() != Qt::LeftButton || !index || !click || clickCount >= 3) {
        CollectionViewBaseView::mousePressEvent(event);
        return;
    }
    event->accept();
    // Control with the left button acts like the right button; returning here keeps the press from
    // being reported as a click as well.
    if (click->modifierFlags & Platform::ModifierBit::kControl) {
        showCellMenu(*event);
        return;
    }
    if (clickCount == 1) {
        mouseDownOnCell(*index, *click, event->position());
    } else {
        // The second press of a double click: that cell alone, no scrolling.
        m_dragWaitTimer.reset();
        // The selection constructor checks how many indexes it gets, not their values, so the
        // range is tested here. The timer went first, as the first press may have left a single
        // selection pending.
        if (*index >= 0 && *index < m_cellCount) {
            m_selection = CellSelectionManager(m_cellCount, { *index });
            updateCellsSelection();
        }
    }
    if (m_delegate)
        m_delegate->didClickCell(*this, *index, *click);
}

void CollectionView::mouseDownOnCell(int index, const Platform::Event& click, const QPointF& viewPoint)
{
    // Recorded even when the selection has to wait, since that wait is there to allow a drag.
    m_initialDragLocation = viewPoint;
    const CollectionViewSelectionMode mode = selectionModeForModifierFlags(click.modifierFlags);
    if (m_selection.contains(index) && mode == CollectionViewSelectionMode::single) {
        // The view may be gone when the timer fires, hence the QPointer.
        m_dragWaitTimer = m_scheduler->scheduleOnce(kDragWait, [strip = QPointer<CollectionView>(this), index] {
            if (CollectionView* view = strip.data())
                view->selectCell(index, CollectionViewSelectionMode::single, Animated::yes);
        });
        return;
    }
    selectCell(index, mode, Animated::yes);
}

void CollectionView::showCellMenu(QMouseEvent& event)
{
    const std::optional<int> index = indexOfCell(contentPoint(event.position()));
    if (!index) {
        CollectionViewBaseView::mousePressEvent(&event);
        return;
    }
    event.accept();
    // A menu opened inside the selection keeps it whole; outside, the cell under the pointer
    // replaces it.
    if (!m_selection.contains(*index))
        selectCell(*index, CollectionViewSelectionMode::single, Animated::yes);
    if (!m_delegate)
        return;
    QMenu* menu = m_delegate->menuForCells(*this, *index);
    if (!menu)
        return;
    // Gone once it closes; deferred, so the chosen action still fires.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // A menu that is never shown never hides either, so it has to be deleted here.
    if (!m_visibleCells.contains(*index)) {
        menu->deleteLater();
        return;
    }
    m_lastMenu = menu;
    menu->popup(event.globalPosition().toPoint());
}

} // namespace TolvanUI
