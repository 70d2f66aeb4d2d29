#include <TolvanUI/CollectionViewScrollView.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/MediaTime.h>

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace TolvanUI {

namespace {

// Pixels one wheel notch scrolls per scroll line, as Qt's scroll areas do.
constexpr double kWheelLineStep = 20;
constexpr double kLongestOffsetAnimation = 0.25;
constexpr double kShortestPause = 0.1;

// Widget coordinates are ints: an offset set far outside the content must
// not overflow on its way there.
int toPixel(double value)
{
    return static_cast<int>(std::clamp(std::round(value), -1e9, 1e9));
}

// A vertical wheel scrolls the strip sideways: the same event with x and y
// swapped in both its angle and its pixel delta.
QWheelEvent sidewaysWheelEvent(const QWheelEvent& event)
{
    auto swapped = [](QPoint delta) { return QPoint(delta.y(), delta.x()); };
    return QWheelEvent(event.position(), event.globalPosition(), swapped(event.pixelDelta()),
        swapped(event.angleDelta()), event.buttons(), event.modifiers(), event.phase(), event.inverted(),
        event.source(), event.pointingDevice());
}

} // namespace

CollectionViewScrollView::CollectionViewScrollView(QWidget* parent)
    : CollectionViewBaseView(parent)
    , m_clip(new QWidget(this))
    , m_document(new QWidget(m_clip))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_clip->setGeometry(rect());
    placeDocument();
}

CollectionViewScrollView::~CollectionViewScrollView() = default;

void CollectionViewScrollView::setDocumentSize(const QSizeF& size)
{
    m_documentSize = size;
    placeDocument();
}

QRectF CollectionViewScrollView::visibleRect() const
{
    return QRectF(m_offset, QSizeF(size()));
}

QRect CollectionViewScrollView::documentRect(const QRectF& contentRect) const
{
    return QRect(toPixel(contentRect.x() - m_documentOrigin), toPixel(contentRect.y()), toPixel(contentRect.width()),
        toPixel(contentRect.height()));
}

QPointF CollectionViewScrollView::contentPoint(const QPointF& documentPoint) const
{
    return documentPoint + QPointF(m_documentOrigin, 0);
}

void CollectionViewScrollView::setBoundsOrigin(const QPointF& origin)
{
    if (origin == m_offset)
        return;
    m_offset = origin;
    placeDocument();
    if (!m_silenced && m_onScroll)
        m_onScroll(m_offset.x());
}

void CollectionViewScrollView::setContentOffset(const QPointF& target, Animated animated, Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (target == m_offset || animated == Animated::no) {
        setBoundsOrigin(target);
        if (completion)
            completion(true);
        return;
    }
    const double now = Platform::currentMediaTime();
    const double elapsed = std::min(now - m_lastScrollTimestamp, kLongestOffsetAnimation);
    m_lastScrollTimestamp = now;
    const double duration = elapsed > kShortestPause ? elapsed : 0;
    // The animator dies with this view and completes nothing once gone, so
    // its callbacks may hold the view itself.
    m_scrollAnimator.add(BasicAnimation<QPointF>(
                             m_offset, target, duration, [this](const QPointF& origin) { setBoundsOrigin(origin); },
                             [completion = std::move(completion)](bool finished) {
                                 if (completion)
                                     completion(finished);
                             }),
        QString::fromLatin1(kOffsetAnimationKey));
    m_scrollAnimator.start();
}

void CollectionViewScrollView::stopScrollAnimation()
{
    if (!m_scrollAnimator.isRunning())
        return;
    m_scrollAnimator.removeAllAnimations();
    m_scrollAnimator.stop();
}

bool CollectionViewScrollView::isAnimatingOffset() const
{
    return m_scrollAnimator.animation(QString::fromLatin1(kOffsetAnimationKey)) != nullptr;
}

void CollectionViewScrollView::wheelEvent(QWheelEvent* event)
{
    // The user takes over from a programmatic move at once.
    stopScrollAnimation();
    scrollByWheel(sidewaysWheelEvent(*event));
    event->accept();
}

void CollectionViewScrollView::scrollByWheel(const QWheelEvent& event)
{
    double delta = event.pixelDelta().x();
    if (event.pixelDelta().isNull())
        delta = event.angleDelta().x() / 120.0 * kWheelLineStep * QApplication::wheelScrollLines();
    if (delta == 0)
        return;
    // The wheel stays within the content and never bounces; an offset the
    // owner set outside it is not pulled back, only not pushed further.
    const double low = 0;
    const double high = std::max(0.0, m_documentSize.width() - width());
    double x = m_offset.x() - delta;
    if (x > m_offset.x())
        x = std::min(x, std::max(m_offset.x(), high));
    else
        x = std::max(x, std::min(m_offset.x(), low));
    setBoundsOrigin(QPointF(x, m_offset.y()));
}

void CollectionViewScrollView::mousePressEvent(QMouseEvent* event)
{
    stopScrollAnimation();
    // The press is the owner's to handle (selection, dragging).
    event->ignore();
}

void CollectionViewScrollView::resizeEvent(QResizeEvent* event)
{
    CollectionViewBaseView::resizeEvent(event);
    m_clip->setGeometry(rect());
    placeDocument();
}

void CollectionViewScrollView::placeDocument()
{
    const double visibleWidth = std::max(1, width());
    const double left = m_offset.x();
    if (left < m_documentOrigin || left + visibleWidth > m_documentOrigin + kDocumentSpan) {
        const double origin = std::floor(left - (kDocumentSpan - visibleWidth) / 2);
        const int shift = toPixel(m_documentOrigin - origin);
        m_documentOrigin = origin;
        for (QWidget* child : m_document->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->pos() + QPoint(shift, 0));
    }
    const int height = std::max(this->height(), toPixel(std::ceil(m_documentSize.height())));
    m_document->setGeometry(toPixel(m_documentOrigin - m_offset.x()), toPixel(-m_offset.y()), kDocumentSpan, height);
}

} // namespace TolvanUI
