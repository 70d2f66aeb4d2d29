#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace Tolvan {

// The 10-point strip along the panel's top edge: dragging it proposes a new
// height (up is taller), releasing ends the resize, a double click resets
// the height. The pointer is measured on the screen, as the window's top
// moves under it while it grows.
//
// Main thread only; a child of the panel's content, kept above the others.
class ResizeHandle final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 10;
    static constexpr int kSizeResetClickCount = 2;

    explicit ResizeHandle(QWidget* parent = nullptr);

    std::function<void(QSize)> onLiveResize;
    std::function<void()> onEndResize;
    std::function<void()> onResetSize;

    bool isPressed() const { return m_initialLocation.has_value(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void begin(const QMouseEvent& event, int clickCount);

    std::optional<QSize> m_initialWindowSize;
    std::optional<QPoint> m_initialLocation;
    int m_clickCount { 0 };
};

} // namespace Tolvan
