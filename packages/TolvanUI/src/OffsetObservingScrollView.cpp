/*
 * A scroll area that tells a callback where its content has moved and, on an axis that does not
 * scroll, keeps the content as large as the viewport. Both scroll bars feed report; resizes lead
 * to fitFixedAxes.
 */
#include <TolvanUI/OffsetObservingScrollView.h>

#include <Platform/MainThreadCheck.h>

#include <QScrollBar>

namespace TolvanUI {

OffsetObservingScrollView::OffsetObservingScrollView(Qt::Orientations axes, bool showsIndicators,
    const std::function<QWidget*()>& content, std::function<void(QPointF)> onScroll, QWidget* parent)
    : QScrollArea(parent)
    , m_axes(axes)
    , m_onScroll(std::move(onScroll))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFrameShape(QFrame::NoFrame);
    // An axis outside m_axes gets no bar even when indicators are wanted.
    auto policy = [showsIndicators](bool scrolls) {
        return scrolls && showsIndicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    };
    setHorizontalScrollBarPolicy(policy(axes.testFlag(Qt::Horizontal)));
    setVerticalScrollBarPolicy(policy(axes.testFlag(Qt::Vertical)));
    if (content) {
        // setWidget takes ownership of the built widget.
        if (QWidget* built = content())
            setWidget(built);
    }
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &OffsetObservingScrollView::report);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &OffsetObservingScrollView::report);
}

void OffsetObservingScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitFixedAxes();
}

void OffsetObservingScrollView::fitFixedAxes()
{
    QWidget* content = widget();
    if (!content)
        return;
    QSize size = content->size();
    if (!m_axes.testFlag(Qt::Horizontal))
        size.setWidth(viewport()->width());
    if (!m_axes.testFlag(Qt::Vertical))
        size.setHeight(viewport()->height());
    content->resize(size);
}

void OffsetObservingScrollView::report()
{
    // Negated to give the content's position: scrolled down by 40, it reports (0, -40).
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    if (offset == m_offset)
        return;
    // Stored before the callback, so a scroll made inside it is compared with the new offset.
    m_offset = offset;
    if (m_onScroll)
        m_onScroll(offset);
}

} // namespace TolvanUI
