/*
 * Runs both ends of a drag: taking cards out of the strip and dropping them between cells. A mouse
 * move past the threshold starts a session, which gets pasteboard items from the delegate, draws
 * the image and hands both to the drag source, whose callbacks report back to the delegate. On the
 * receiving side, enter and move events check the offered formats, and a move also places the
 * insertion bar and scrolls near the edges. A drop turns the pointer position into an insertion
 * index and leaves the reordering itself to the delegate.
 */
#include <TolvanUI/CollectionView.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/ModifierBits.h>
#include <Platform/PasteboardMimeMapping.h>

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace TolvanUI {

namespace {

// How far the pointer travels from the press before a drag starts.
constexpr double kDragThreshold = 3.0;
constexpr double kSingleDragOpacity = 0.8;
constexpr double kCursorWidth = 4;
constexpr double kAutoscrollZone = 30;
constexpr double kLargestAutoscrollStep = 15;
// A drag of several cards shows at most this many, each this far from the
// one before: diagonally in a pile, straight down in a stack.
constexpr int kLargestFormation = 5;
constexpr QPoint kPileStep { 8, 8 };
constexpr QPoint kStackStep { 0, 10 };

// The insertion indicator: a rounded bar in the keyboard-focus colour.
class DraggingCursor final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

// One pixmap of several cards, the first on top.
QPixmap composedImage(const std::vector<QPixmap>& images, QPoint step)
{
    // The list must not be empty, since front() is read below; draggingImage() returns early in
    // that case. Three 100 by 140 cards in a pile need 116 by 156, because the third is shifted by
    // 16 both ways.
    const int count = std::min<int>(static_cast<int>(images.size()), kLargestFormation);
    QSize size;
    for (int i = 0; i < count; ++i)
        size = size.expandedTo(images[static_cast<std::size_t>(i)].deviceIndependentSize().toSize() + QSize(step.x() * i, step.y() * i));
    const qreal ratio = images.front().devicePixelRatio();
    QPixmap composed(size * ratio);
    composed.setDevicePixelRatio(ratio);
    composed.fill(Qt::transparent);
    QPainter painter(&composed);
    // Painted from the back, so that the first card is drawn last and covers the others.
    for (int i = count - 1; i >= 0; --i)
        painter.drawPixmap(step * i, images[static_cast<std::size_t>(i)]);
    return composed;
}

} // namespace

QRectF CollectionView::viewFrameForCell(int index) const
{
    // The inverse of contentPoint(): the scroll offset is taken off, so the result holds just
    // until the next scroll.
    return m_layout.frameForCell(index).translated(-m_scrollView->contentOffset());
}

void CollectionView::mouseMoveEvent(QMouseEvent* event)
{
    CollectionViewBaseView::mouseMoveEvent(event);
    // The location is set by mouseDownOnCell(), so a press that never reached a cell cannot start
    // a drag here.
    if (!m_initialDragLocation || !(event->buttons() & Qt::LeftButton))
        return;
    // Moving at all keeps a multiple selection for the drag.
    m_dragWaitTimer.reset();
    const QPointF moved = event->position() - *m_initialDragLocation;
    if (std::hypot(moved.x(), moved.y()) > kDragThreshold && !m_selection.selectedIndexes().empty()) {
        // Cleared first, so one press starts at most one session.
        m_initialDragLocation.reset();
        beginDraggingSession(Platform::modifierBits(event->modifiers()), event->position());
    }
}

QPixmap CollectionView::draggingImageForCell(int index, bool single) const
{
    auto it = m_visibleCells.find(index);
    if (it == m_visibleCells.end() || it->second->size().isEmpty())
        return {};
    Cell& cell = *it->second;
    // Dragged cards never show their selection.
    const bool wasSelected = cell.isSelected();
    // The real cell is changed for the grab and put back right after, both times without animation
    // so that the grab doesn't catch a half-finished transition.
    cell.setSelected(false, Animated::no);
    const QPixmap drawing = cell.grab();
    cell.setSelected(wasSelected, Animated::no);
    if (!single)
        return drawing;
    // size() is in device pixels, so the ratio has to be copied as well; otherwise the faded card
    // would come out larger on a high-density screen.
    QPixmap faded(drawing.size());
    faded.setDevicePixelRatio(drawing.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(kSingleDragOpacity);
    painter.drawPixmap(0, 0, drawing);
    return faded;
}

QPixmap CollectionView::draggingImage(const std::vector<int>& indexes, std::uint64_t modifierFlags) const
{
    std::vector<QPixmap> images;
    for (int index : indexes) {
        // Fading depends on how many cells are dragged, not on how many could be drawn: two
        // dragged cells with one scrolled out of view give one opaque card.
        QPixmap image = draggingImageForCell(index, indexes.size() == 1);
        if (!image.isNull())
            images.push_back(std::move(image));
    }
    if (images.empty())
        return {};
    if (images.size() == 1)
        return images.front();
    const bool stack = modifierFlags & Platform::ModifierBit::kControl;
    return composedImage(images, stack ? kStackStep : kPileStep);
}

void CollectionView::beginDraggingSession(std::uint64_t modifierFlags, const QPointF& pointer)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_delegate)
        return;
    const std::vector<int> indexes = m_selection.selectedIndexes();
    std::vector<Platform::SystemPasteboardItem> items = m_delegate->pasteboardWriters(*this, indexes);
    // Items pair with indexes by position. Five selected cells and three items drag the first
    // three cells; surplus items are cut off below.
    const std::size_t count = std::min(indexes.size(), items.size());
    if (count == 0)
        return;
    items.resize(count);

    auto mimeData = std::make_unique<QMimeData>();
    for (const Platform::MimeFormat& format : Platform::mimeFormatsForItems(items))
        mimeData->setData(format.name, format.data);

    // The card under the pointer tops the image, held where it was taken.
    std::vector<int> dragged(indexes.begin(), indexes.begin() + static_cast<std::ptrdiff_t>(count));
    if (const std::optional<int> under = indexOfCell(contentPoint(pointer))) {
        auto it = std::find(dragged.begin(), dragged.end(), *under);
        // Brings that one card to the front and keeps the order of the others: {4, 7, 9} taken at
        // 9 becomes {9, 4, 7}.
        if (it != dragged.end())
            std::rotate(dragged.begin(), it, it + 1);
    }
    const QPixmap image = draggingImage(dragged, modifierFlags);
    QPoint hotSpot;
    if (!image.isNull()) {
        const QPointF inCard = pointer - viewFrameForCell(dragged.front()).topLeft();
        const QSize size = image.deviceIndependentSize().toSize();
        // The pointer may have left the card, or be over one that isn't dragged, so the hot spot
        // is held inside the image.
        hotSpot = QPoint(std::clamp(static_cast<int>(inCard.x()), 0, size.width() - 1),
            std::clamp(static_cast<int>(inCard.y()), 0, size.height() - 1));
    }

    // A drag source that is already set is used as it is; otherwise one is made on the first drag
    // and kept for later ones.
    if (!m_dragSource) {
        m_ownDragSource = Platform::makeQtDragSource();
        m_dragSource = m_ownDragSource.get();
    }
    // Set before beginDrag(), so that an end reported during that call isn't overwritten
    // afterwards.
    m_isDragging = true;
    // The callbacks may outlive the view; the QPointer turns null when it is destroyed, and they
    // then do nothing.
    QPointer<CollectionView> strip(this);
    Platform::DragCallbacks callbacks;
    callbacks.moved = [strip](QPoint screenPoint) {
        if (CollectionView* view = strip.data(); view && view->m_delegate)
            view->m_delegate->draggingSessionDidMove(*view, screenPoint);
    };
    callbacks.ended = [strip](QPoint screenPoint, Qt::DropAction operation) {
        CollectionView* view = strip.data();
        if (!view)
            return;
        // Cleared before the delegate is told, which therefore already sees the session as over.
        view->m_isDragging = false;
        if (view->m_delegate)
            view->m_delegate->draggingSessionDidEnd(*view, operation, screenPoint);
    };
    m_dragSource->beginDrag(*this, std::move(mimeData), image, hotSpot, std::move(callbacks));
}

void CollectionView::setAcceptedDropTypes(const QStringList& mimeTypes)
{
    m_acceptedDropTypes = mimeTypes;
    setAcceptDrops(!mimeTypes.isEmpty());
}

bool CollectionView::acceptsDrop(const QMimeData* dropped) const
{
    if (!m_isReorderingEnabled || !dropped)
        return false;
    // One matching format is enough.
    return std::any_of(m_acceptedDropTypes.begin(), m_acceptedDropTypes.end(),
        [dropped](const QString& type) { return dropped->hasFormat(type); });
}

void CollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    updateDraggingCursor(event->position());
    // Measured in the strip itself, and never past either end of the content.
    const double delta = autoscrollDelta(event->position().x());
    const QPointF offset = m_scrollView->contentOffset();
    // Content narrower than the view would give a negative limit, and std::clamp needs its upper
    // bound not to be below the lower one.
    const double largest = std::max(0.0, m_layout.contentWidth() - width());
    const double x = std::clamp(offset.x() + delta, 0.0, largest);
    if (delta != 0 && x != offset.x())
        m_scrollView->setBoundsOrigin(QPointF(x, offset.y()));
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CollectionView::dragLeaveEvent(QDragLeaveEvent* event)
{
    removeDraggingCursor();
    event->accept();
}

void CollectionView::dropEvent(QDropEvent* event)
{
    // Hidden before the checks, so that a refused drop doesn't leave the bar behind.
    removeDraggingCursor();
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const QPointF point = event->position();
    const std::optional<int> index = cellAtPoint(point, true);
    if (!index) {
        event->ignore();
        return;
    }
    // An insertion position, counted with the dragged cells still in place: the left half of cell
    // 3 gives 3, the right half 4.
    const int destination = point.x() < viewFrameForCell(*index).center().x() ? *index : *index + 1;
    if (m_delegate)
        m_delegate->didMoveCells(*this, m_selection.selectedIndexes(), destination);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

std::optional<int> CollectionView::cellAtPoint(const QPointF& viewPoint, bool includingSpacing) const
{
    const double spacing = includingSpacing ? m_layout.interitemSpacing : 0;
    for (const auto& [index, cell] : m_visibleCells) {
        // Widening both sides makes a gap belong to both neighbours, and the first one met in the
        // iteration wins. Either way the bar lands in that same gap.
        if (viewFrameForCell(index).adjusted(-spacing, 0, spacing, 0).contains(viewPoint))
            return index;
    }
    return std::nullopt;
}

double CollectionView::autoscrollDelta(double viewX) const
{
    // The step grows linearly towards the edge: 0 at 30, -7.5 at 15 and -15 at the edge or beyond.
    // In a view narrower than 60 the zones overlap and the left one wins.
    if (viewX <= kAutoscrollZone)
        return -((kAutoscrollZone - std::max(0.0, viewX)) / kAutoscrollZone) * kLargestAutoscrollStep;
    const double fromRight = width() - viewX;
    if (fromRight <= kAutoscrollZone)
        return ((kAutoscrollZone - std::max(0.0, fromRight)) / kAutoscrollZone) * kLargestAutoscrollStep;
    return 0;
}

QWidget* CollectionView::draggingCursor()
{
    // Made on first use and then reused; as a child widget it is deleted with the view.
    if (!m_draggingCursor) {
        m_draggingCursor = new DraggingCursor(this);
        m_draggingCursor->hide();
    }
    return m_draggingCursor;
}

void CollectionView::updateDraggingCursor(const QPointF& viewPoint)
{
    QWidget* cursor = draggingCursor();
    // Away from the cells the bar keeps its last place. Over the left half of a cell starting at
    // 100 with spacing 10, it is centred on 95 and spans 93 to 97.
    if (const std::optional<int> index = cellAtPoint(viewPoint, true)) {
        const QRectF frame = viewFrameForCell(*index);
        const double half = m_layout.interitemSpacing * 0.5;
        const double x = viewPoint.x() < frame.center().x() ? frame.left() - half : frame.right() + half;
        cursor->setGeometry(QRectF(x - kCursorWidth / 2, m_layout.edgeInsets.top(), kCursorWidth,
            height() - (m_layout.edgeInsets.top() + m_layout.edgeInsets.bottom()))
                .toRect());
    }
    cursor->raise();
    cursor->show();
}

void CollectionView::removeDraggingCursor()
{
    if (m_draggingCursor)
        m_draggingCursor->hide();
}

} // namespace TolvanUI
