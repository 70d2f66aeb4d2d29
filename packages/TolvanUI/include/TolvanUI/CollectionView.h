#pragma once

#include <TolvanUI/CollectionViewBaseView.h>
#include <TolvanUI/CollectionViewCell.h>
#include <TolvanUI/CollectionViewCellSelectionManager.h>
#include <TolvanUI/CollectionViewContentLayout.h>
#include <TolvanUI/CollectionViewDataSource.h>
#include <TolvanUI/CollectionViewDelegate.h>
#include <TolvanUI/CollectionViewDimmingMode.h>
#include <TolvanUI/CollectionViewScrollView.h>
#include <TolvanUI/CollectionViewSelectionMode.h>
#include <TolvanUI/CollectionViewTransaction.h>
#include <TolvanUI/ViewAnimation.h>

#include <Platform/ClickCounter.h>
#include <Platform/DragSession.h>
#include <Platform/Scheduler.h>

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace TolvanUI {

class CollectionViewIndexMapping;

// The main panel's strip: one row of square cells of one size, scrolled
// sideways, shown from a data source. Only the visible cells exist as shown
// widgets; cells leaving view go into small per-class queues (at most
// `kMaximumQueuedCellsPerClass` each once a pass is over: a pass that remakes
// every visible cell takes them all back first) and come back out for cells
// entering it. The strip keeps a selection, dims its cells while it lacks the keyboard
// focus (by default), shows a placeholder while it has no cells, and applies
// batches of changes with animation, keeping its place and its selection on
// the same cells. Once hidden, the strip makes no cells: changes update its
// count, place and selection, and the cells of the visible range are made
// when it is shown again (before it paints).
//
// Main thread only. Cells, the placeholder and the scroll view are children
// of the strip and die with it; the data source and the delegate are not
// owned. Asking for a cell with no data source set is a programming error
// that stops the process.
class CollectionView : public CollectionViewBaseView {
public:
    using Transaction = CollectionViewTransaction;
    using Cell = CollectionViewCell;
    using DataSource = CollectionViewDataSource;
    using Delegate = CollectionViewDelegate;
    using ContentLayout = CollectionViewContentLayout;
    using ScrollView = CollectionViewScrollView;
    using CellSelectionManager = CollectionViewCellSelectionManager;
    using DimmingMode = CollectionViewDimmingMode;

    enum class Force { no, yes };

    static constexpr int kMaximumQueuedCellsPerClass = 3;

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    DataSource* dataSource() const { return m_dataSource; }
    void setDataSource(DataSource* dataSource) { m_dataSource = dataSource; }
    Delegate* delegate() const { return m_delegate; }
    void setDelegate(Delegate* delegate) { m_delegate = delegate; }

    const std::vector<int>& selectedIndexes() const { return m_selection.selectedIndexes(); }
    const CellSelectionManager& cellSelectionManager() const { return m_selection; }

    // Shown in place of the strip while it has no cells. The strip takes the
    // view; the previous one is deleted.
    QWidget* emptyPlaceholderView() const { return m_placeholder; }
    void setEmptyPlaceholderView(QWidget* view);

    DimmingMode dimmingMode() const { return m_dimmingMode; }
    void setDimmingMode(DimmingMode mode);
    // Whether the strip had the keyboard focus as of the last change.
    bool isFirstResponder() const { return m_isFirstResponder; }

    const ContentLayout& contentLayout() const { return m_layout; }
    int cellCount() const { return m_cellCount; }
    // The shown cells by index, each a child of the document view.
    const std::map<int, Cell*>& visibleCells() const { return m_visibleCells; }
    ScrollView& scrollView() const { return *m_scrollView; }

    // Whether drops onto the strip reorder its cells.
    bool isReorderingEnabled() const { return m_isReorderingEnabled; }
    void setReorderingEnabled(bool enabled) { m_isReorderingEnabled = enabled; }

    // Forgets every cell, rereads the count, selects the first cell and
    // scrolls back to the start.
    void reloadData();
    // Remakes every visible cell from the data source.
    void relayoutCells() { layoutCells(Force::yes); }
    // Brings the shown cells in line with the visible range; forced, every
    // visible cell is made again.
    void layoutCells(Force force = Force::no);
    // Puts every shown cell at its index's frame.
    void layoutVisibleCells();

    // A queued cell of class `CellClass`, else a new one from `make`; its
    // alpha is 1 and its palette the strip's.
    template<typename CellClass>
    CellClass* dequeueReusableCell(const std::function<CellClass*()>& make)
    {
        Cell* queued = takeQueuedCell(reuseKey(typeid(CellClass)));
        auto* cell = dynamic_cast<CellClass*>(queued);
        if (!cell) {
            delete queued;
            cell = make();
        }
        prepareDequeuedCell(*cell);
        return cell;
    }
    // The same for a class known only at run time (a cell factory that picks
    // the class): a queued cell whose class is `cellClass`, else `make()`.
    Cell* dequeueReusableCell(const std::type_info& cellClass, const std::function<Cell*()>& make);
    // How many cells the queue of a class holds.
    int queuedCellCount(const std::type_info& cellClass) const;

    // Applies one batch to the shown cells once the data source already
    // answers for the new indexes: the first visible cell keeps its place,
    // deleted cells fade where they are, the others slide to their new
    // places, and the selection stays on the same cells. `completion` runs
    // when the animation ends (at once without one). A batch that does not
    // fit the data source's count is logged and turned into reloadData.
    void performBatchUpdates(const Transaction& transaction, Animated animated,
        std::function<void()> completion = {});

    // Changes the selection by `mode`'s rule (an index outside the strip
    // selects nothing) and scrolls to the last selected cell; once that
    // scroll has finished the delegate's showPreview hears `index`. Nothing
    // happens when the selection is exactly [index].
    void selectCell(int index, CollectionViewSelectionMode mode, Animated animated);
    // Every cell, with no scrolling and no delegate call.
    void selectAll();
    // Scrolls until the cell shows whole, 60 points from the nearer edge;
    // `completion` hears true at once when the cell was on screen already.
    void scrollToCell(int index, Animated animated, ScrollView::Completion completion = {});
    // The visible cell whose frame holds a point in content coordinates.
    std::optional<int> indexOfCell(const QPointF& contentPoint) const;

    // A single click on a cell: select by the click's modifiers, or, on a
    // cell already selected without Shift or Command, narrow the selection to
    // it after 0.45 s unless a drag begins first.
    void mouseDownOnCell(int index, const Platform::Event& click, const QPointF& viewPoint);
    // Where the last single click on a cell went down, in the strip's coordinates.
    std::optional<QPointF> initialDragLocation() const { return m_initialDragLocation; }
    // The context menu shown last, while it is open.
    QMenu* contextMenu() const { return m_lastMenu.data(); }
    // The timers of the click's wait; the main one unless a test sets its own.
    void setScheduler(Platform::Scheduler& scheduler) { m_scheduler = &scheduler; }

    // Dragging cells out: the delegate's pasteboard items travel as one set
    // of MIME formats (as the clipboard merges several items), offering copy
    // and move; the image is the cells drawn unselected, at 0.8 opacity for
    // one cell, or piled (stacked with Super held) for several.
    void setDragSource(Platform::DragSource& source) { m_dragSource = &source; }
    // Whether a drag the strip started is running.
    bool isDragging() const { return m_isDragging; }
    // The drag image of a visible cell; null for one out of view.
    QPixmap draggingImageForCell(int index, bool single) const;
    // The image of a drag of `indexes`: one cell's image, or one pixmap of
    // up to five cards, piled, or stacked when the flags hold Control (Super).
    QPixmap draggingImage(const std::vector<int>& indexes, std::uint64_t modifierFlags) const;

    // Dropping onto the strip reorders it: the owner names the MIME types
    // the strip takes; while reordering is on, an indicator marks the gap
    // under the pointer, the strip scrolls near its edges, and a drop hands
    // the selection and the gap's position to the delegate's didMoveCells.
    void setAcceptedDropTypes(const QStringList& mimeTypes);
    // The gap indicator, made on first use; shown only during a drag over the strip.
    QWidget* draggingCursor();
    // The horizontal step a drag at `viewX` scrolls by: up to 15 points
    // within 30 points of either edge, 0 elsewhere.
    double autoscrollDelta(double viewX) const;
    // The visible cell under a point of the strip; with spacing, the gaps
    // beside each cell count as its own.
    std::optional<int> cellAtPoint(const QPointF& viewPoint, bool includingSpacing) const;

    // Moves the visible rectangle's origin (never clamped).
    void setContentOffset(const QPointF& offset, Animated animated,
        ScrollView::Completion completion = {});

    static std::string reuseKey(const std::type_info& cellClass);

protected:
    // Makes the cell for `index`, shown in the document view at its frame.
    Cell* insertCell(int index);
    // Takes a cell off screen into its class's queue, or deletes it when the
    // queue is full.
    void recycleCell(Cell* cell);

    void updateCellsDimming();
    void updateCellsSelection();
    void updateContentSize();
    bool cellsAreDimmed() const;
    // Places a cell at a content rectangle, at once.
    void placeCell(Cell& cell, const QRectF& frame);

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPointF contentPoint(const QPointF& viewPoint) const;
    // A right click or Control-click: selects the cell unless the selection
    // holds it, then pops the delegate's menu up at the event.
    void showCellMenu(QMouseEvent& event);
    // Drags the selected cells; `pointer` is where the pointer is, in the strip.
    void beginDraggingSession(std::uint64_t modifierFlags, const QPointF& pointer);
    bool acceptsDrop(const QMimeData* data) const;
    void updateDraggingCursor(const QPointF& viewPoint);
    void removeDraggingCursor();
    // A cell's frame in the strip's coordinates.
    QRectF viewFrameForCell(int index) const;
    Cell* takeQueuedCell(const std::string& key);
    void prepareDequeuedCell(Cell& cell);
    void updatePlaceholderVisibility();
    // Releases the queued cells beyond `kMaximumQueuedCellsPerClass` per class.
    void trimReuseQueues();
    // Recycles every shown cell and makes the cells of the visible range,
    // reusing the recycled ones whatever their number.
    void remakeVisibleCells();
    // While off screen: gives the shown cells back to their queues (they show
    // what is out of date) and leaves the visible range to the next show.
    void deferCells();
    void applyMapping(const CollectionViewIndexMapping& mapping, const Transaction& transaction, Animated animated,
        std::function<void()> completion);

    DataSource* m_dataSource { nullptr };
    Delegate* m_delegate { nullptr };
    QPointer<QWidget> m_placeholder;
    DimmingMode m_dimmingMode { DimmingMode::automatic };
    CellSelectionManager m_selection;
    bool m_isFirstResponder { false };
    ContentLayout m_layout;
    int m_cellCount { 0 };
    std::map<int, Cell*> m_visibleCells;
    std::map<std::string, std::vector<Cell*>> m_reuseQueues;
    // While set, recycled cells are queued past the limit: they are about to
    // be dequeued again in the same pass, which trims the queues after.
    bool m_isRemakingCells { false };
    bool m_isOffScreen { false };
    // Set while off screen when the shown cells went out of date.
    bool m_needsCellsRemade { false };
    ScrollView* m_scrollView;
    bool m_isReorderingEnabled { true };
    Platform::ClickCounter m_clickCounter;
    Platform::Scheduler* m_scheduler { &Platform::Scheduler::main() };
    std::unique_ptr<Platform::TimerHandle> m_dragWaitTimer;
    std::optional<QPointF> m_initialDragLocation;
    QPointer<QMenu> m_lastMenu;
    std::unique_ptr<Platform::DragSource> m_ownDragSource;
    Platform::DragSource* m_dragSource { nullptr };
    bool m_isDragging { false };
    QStringList m_acceptedDropTypes;
    QWidget* m_draggingCursor { nullptr };
};

} // namespace TolvanUI
