#include <TolvanUI/ReorderableStackView.h>

#include <TolvanUI/MediaTimingFunction.h>
#include <TolvanUI/ViewAnimation.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>
#include <Platform/LayoutEngine.h>
#include <Platform/MainThreadCheck.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace TolvanUI {

namespace {

void setAlphaAtOnce(QWidget& view, double alpha)
{
    Platform::AnimationContext::runWithoutAnimation([&] { Platform::setAlpha(view, alpha); });
}

} // namespace

ReorderableStackView::ReorderableStackView(QWidget* parent, std::unique_ptr<Platform::DragSource> dragSource)
    : StackView(parent)
    , m_dragSource(std::move(dragSource))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Its own drags carry an empty plain text, as every drag of text would.
    setAcceptDrops(true);
}

ReorderableStackView::~ReorderableStackView() = default;

QRect ReorderableStackView::laidOutFrame(QWidget* view) const
{
    // The frames the layout solved, not those an animation shows on the way
    // there, so the order cannot swing back while the others still move.
    for (const Platform::LayoutFrame& frame : Platform::LayoutEngine::forWidget(*view).frames()) {
        if (frame.widget == view)
            return frame.geometry;
    }
    return view->geometry();
}

std::optional<ReorderableStackView::ArrangedView> ReorderableStackView::arrangedSubview(QPointF point) const
{
    const QList<QWidget*>& arranged = arrangedSubviews();
    for (int index = 0; index < arranged.size(); ++index) {
        QWidget* view = arranged[index];
        if (!view->isHidden() && QRectF(laidOutFrame(view)).contains(point))
            return ArrangedView { view, index };
    }
    return std::nullopt;
}

int ReorderableStackView::destinationIndex(int current, QPointF location) const
{
    const std::optional<ArrangedView> under = arrangedSubview(location);
    if (!under || under->index == current)
        return current;
    const double middle = QRectF(laidOutFrame(under->view)).center().x();
    if (under->index > current)
        return middle < location.x() ? under->index : under->index - 1;
    return middle > location.x() ? under->index : under->index + 1;
}

void ReorderableStackView::mousePressEvent(QMouseEvent* event)
{
    StackView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_initialLocation = event->position();
    // Taken, so that the moves of this press come here.
    event->accept();
}

void ReorderableStackView::mouseMoveEvent(QMouseEvent* event)
{
    // Each early return keeps the press, so a later move of it tries again.
    if (!m_initialLocation || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF location = event->position();
    const QPointF travel = location - *m_initialLocation;
    if (std::hypot(travel.x(), travel.y()) < kDragThreshold)
        return;
    // The view where the press was, not the one under the pointer now.
    const std::optional<ArrangedView> pressed = arrangedSubview(*m_initialLocation);
    if (!pressed || !m_onBeginMoving)
        return;
    const BeginMoving ask = m_onBeginMoving;
    const QPointer<QWidget> view(pressed->view);
    const std::optional<QImage> image = ask(pressed->index);
    const int index = int(arrangedSubviews().indexOf(view.data()));
    if (!image || !view || index < 0)
        return;
    beginDrag({ view.data(), index }, *image, location);
}

void ReorderableStackView::beginDrag(const ArrangedView& dragged, const QImage& image, QPointF location)
{
    m_draggingView = dragged.view;
    m_initialIndex = dragged.index;
    m_initialLocation.reset();
    // The view leaves its place and travels as the image, which starts over
    // the view's frame and keeps its offset from the pointer.
    setAlphaAtOnce(*dragged.view, 0.0);
    const QPoint hotSpot = (location - QPointF(dragged.view->geometry().topLeft())).toPoint();
    auto payload = std::make_unique<QMimeData>();
    payload->setText(QString());
    const QPointer<ReorderableStackView> self(this);
    // The real source runs the whole drag inside this call.
    m_dragSource->beginDrag(*this, std::move(payload), QPixmap::fromImage(image), hotSpot,
        { {}, [self](QPoint, Qt::DropAction operation) {
             if (self)
                 self->sessionEnded(operation);
         } });
}

void ReorderableStackView::wheelEvent(QWheelEvent* event)
{
    // An enclosing scroll view must not move under a drag.
    if (m_draggingView) {
        event->accept();
        return;
    }
    StackView::wheelEvent(event);
}

void ReorderableStackView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    draggingUpdated(*event);
}

void ReorderableStackView::dragMoveEvent(QDragMoveEvent* event) { draggingUpdated(*event); }

void ReorderableStackView::draggingUpdated(QDragMoveEvent& event)
{
    const int current = m_draggingView ? int(arrangedSubviews().indexOf(m_draggingView.data())) : -1;
    if (current < 0) {
        event.ignore();
        return;
    }
    const int target = destinationIndex(current, event.position());
    if (target != current) {
        insertArrangedSubview(m_draggingView, target);
        animate(kReorderDuration, MediaTimingFunction::easeOut(), Animated::yes, [this] { layOutNow(*this); });
    }
    event.setDropAction(Qt::MoveAction);
    event.accept();
}

void ReorderableStackView::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
    draggingEnded();
}

void ReorderableStackView::draggingEnded()
{
    if (!m_initialIndex || !m_draggingView)
        return;
    const int from = *m_initialIndex;
    const int to = int(arrangedSubviews().indexOf(m_draggingView.data()));
    if (to < 0)
        return;
    if (to != from) {
        if (const CommitMoving commit = m_onCommitMoving)
            commit(from, to);
    } else if (const CancelMoving cancel = m_onCancelMoving) {
        cancel(from);
    }
}

void ReorderableStackView::sessionEnded(Qt::DropAction operation)
{
    const QPointer<QWidget> view = m_draggingView;
    const std::optional<int> from = m_initialIndex;
    m_draggingView = nullptr;
    m_initialIndex.reset();
    // It becomes visible where the last update put it; the order is kept.
    if (view)
        setAlphaAtOnce(*view, 1.0);
    // Only a move into this view counts: a copy taken by another program
    // leaves the order to nobody, as a drop nowhere does.
    if (operation != Qt::MoveAction && from) {
        if (const CancelMoving cancel = m_onCancelMoving)
            cancel(*from);
    }
}

} // namespace TolvanUI
