#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <optional>

namespace TolvanUI {

class LayerBackedView;

// The plain colour behind a layer-backed view's corners: the plain fill of
// the nearest ancestor that paints one, the window's background, or
// transparent inside (or as) a translucent window. None when what lies
// behind is not one plain colour, or the view is an opaque window itself.
std::optional<QColor> cornerBackdrop(const LayerBackedView& view);

// Paints, over a layer-backed view's children, its corners outside the
// rounded shape in the colour behind the view (clearing them when that is
// transparent) and its border. A child of the view covering it exactly,
// transparent for input; the view keeps it above its other children.
// Main thread only.
class LayerCornerOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit LayerCornerOverlay(LayerBackedView& view);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A path worked out for one shape, size and border.
    struct Cached {
        QPainterPath shape;
        QRect bounds;
        double width;
        double innerRadius;
        QPainterPath path;
    };

    const QPainterPath& cornersOutside(const QPainterPath& shape);
    const QPainterPath& ring(const QPainterPath& shape, double width, double innerRadius);

    LayerBackedView& m_view;
    std::optional<Cached> m_corners;
    std::optional<Cached> m_ring;
};

} // namespace TolvanUI
