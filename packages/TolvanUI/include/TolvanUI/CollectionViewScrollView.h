#pragma once

#include <TolvanUI/Animator.h>
#include <TolvanUI/CollectionViewBaseView.h>
#include <TolvanUI/ViewAnimation.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QMouseEvent;
class QResizeEvent;
class QWheelEvent;

namespace TolvanUI {

// The strip's scroll view: a clip widget the size of this view, and inside
// it the document widget that holds the cells. The content offset (the
// visible rectangle's origin in content coordinates) is whatever it is set
// to, never clamped to the content, and every change of it is reported
// through `onScroll` unless the owner silences it. Offsets move at once, or
// animated on the kit's Animator; the user's wheel or a press stops such an
// animation. A vertical wheel scrolls sideways.
//
// The content can be far wider than a widget can be (100,000 cards run past
// thirty million pixels), so the document widget spans a window of the
// content that follows the offset: its left edge sits at `documentOrigin()`
// in content coordinates, and when the visible rectangle leaves the window
// the window moves and takes the document's children with it. Owners place
// children with `documentRect` and read them back with `contentPoint`.
//
// Main thread only. The clip and document widgets are children of this view
// and go with it; destroying the view drops a running offset animation
// without completing it.
class CollectionViewScrollView : public CollectionViewBaseView {
public:
    using ScrollHandler = std::function<void(double offsetX)>;
    using Completion = std::function<void(bool finished)>;

    static constexpr const char* kOffsetAnimationKey = "contentOffset";
    // The width of the document widget: the part of the content it covers.
    static constexpr int kDocumentSpan = 1 << 22;

    explicit CollectionViewScrollView(QWidget* parent = nullptr);
    ~CollectionViewScrollView() override;

    QWidget* clipView() const { return m_clip; }
    QWidget* documentView() const { return m_document; }

    // The content's size as the owner lays it out; the user's scrolling stays within it.
    QSizeF documentSize() const { return m_documentSize; }
    void setDocumentSize(const QSizeF& size);

    QPointF contentOffset() const { return m_offset; }
    // The offset with this view's size.
    QRectF visibleRect() const;

    double documentOrigin() const { return m_documentOrigin; }
    // A content rectangle in the document widget's coordinates, and back.
    QRect documentRect(const QRectF& contentRect) const;
    QPointF contentPoint(const QPointF& documentPoint) const;

    void setOnScroll(ScrollHandler onScroll) { m_onScroll = std::move(onScroll); }
    bool shouldSilenceScrollingEvents() const { return m_silenced; }
    void setShouldSilenceScrollingEvents(bool silenced) { m_silenced = silenced; }

    // Moves the offset at once: reported through onScroll unless silenced;
    // nothing happens, and nothing is reported, when it is already there.
    void setBoundsOrigin(const QPointF& origin);
    // Moves the offset to `target`, at once or animated, then completes:
    // with true at once when there is nothing to move or no animation, else
    // when the animation ends (false when another move or the user cuts it
    // short). An animated move lasts the time since the previous one, at
    // most 0.25 s, and 0 (the next frame) when that was under 0.1 s, so that
    // a held arrow key never queues a lagging animation.
    void setContentOffset(const QPointF& target, Animated animated, Completion completion = {});
    // Ends a running offset animation where it is, completing it with false.
    void stopScrollAnimation();
    bool isAnimatingOffset() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollByWheel(const QWheelEvent& event);
    // Positions the document widget for the offset, moving its window of the
    // content first when the visible rectangle has left it.
    void placeDocument();

    QWidget* m_clip;
    QWidget* m_document;
    QSizeF m_documentSize;
    QPointF m_offset;
    double m_documentOrigin { 0 };
    ScrollHandler m_onScroll;
    bool m_silenced { false };
    double m_lastScrollTimestamp { 0 };
    Animator m_scrollAnimator;
};

} // namespace TolvanUI
