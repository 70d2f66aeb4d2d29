#pragma once

#include <QPointF>
#include <QScrollArea>

#include <functional>

namespace TolvanUI {

// A scroll view that reports where its content stands: the content's
// top-left corner relative to the visible area, (0, 0) at rest at the start,
// negative as the content scrolls towards its end. Each view measures on its
// own. `onScroll` runs only when the point changes.
//
// Main thread only. Owns its content, which is built once from the builder
// when the view is made. An axis left out cannot scroll: the content is
// fitted to the view along it.
class OffsetObservingScrollView final : public QScrollArea {
    Q_OBJECT
public:
    OffsetObservingScrollView(Qt::Orientations axes, bool showsIndicators, const std::function<QWidget*()>& content,
        std::function<void(QPointF)> onScroll, QWidget* parent = nullptr);

    QPointF offset() const { return m_offset; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void report();
    void fitFixedAxes();

    Qt::Orientations m_axes;
    std::function<void(QPointF)> m_onScroll;
    QPointF m_offset;
};

} // namespace TolvanUI
