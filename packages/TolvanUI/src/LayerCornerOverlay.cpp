/*
 * Paints what has to lie above a layer-backed view's children: the corners outside its rounded
 * shape, and its border. cornerBackdrop walks up the ancestors to find the one colour that would
 * show there, and without such a colour the corners are left to the view's mask. The overlay reads
 * the layer afresh at each paint and caches the two subtracted paths until their inputs change.
 */
#include "LayerCornerOverlay.h"

#include <TolvanUI/LayerBackedView.h>

#include <QPainter>
#include <QPainterPath>

namespace TolvanUI {

namespace {

// What an ancestor paints behind its children: a plain colour, nothing
// (look further up), or something that is not one colour.
enum class Fill { Plain, Nothing, Mixed };

// Writes to colour only when it returns Plain.
Fill fillOf(const QWidget& ancestor, QColor& colour)
{
    if (const auto* layered = qobject_cast<const LayerBackedView*>(&ancestor)) {
        if (const auto plain = layered->plainFillColor()) {
            colour = *plain;
            return Fill::Plain;
        }
        // An opaque fill has returned already, so a visible one here is translucent and blends
        // with what is behind it. A layered view without a visible fill goes on to the ordinary
        // widget checks.
        const ViewLayer* layer = layered->layer();
        if (layer && layer->backgroundColor && layer->backgroundColor->alpha() > 0)
            return Fill::Mixed;
    }
    if (ancestor.autoFillBackground() || ancestor.isWindow()) {
        if (ancestor.isWindow() && ancestor.testAttribute(Qt::WA_TranslucentBackground)) {
            colour = Qt::transparent;
            return Fill::Plain;
        }
        // A gradient, a texture or a translucent brush cannot be matched with one colour.
        const QBrush brush = ancestor.palette().brush(ancestor.backgroundRole());
        if (brush.style() != Qt::SolidPattern || brush.color().alpha() < 255)
            return Fill::Mixed;
        colour = brush.color();
        return Fill::Plain;
    }
    return Fill::Nothing;
}

} // namespace

std::optional<QColor> cornerBackdrop(const LayerBackedView& view)
{
    if (view.isWindow())
        return view.testAttribute(Qt::WA_TranslucentBackground) ? std::optional(QColor(Qt::transparent)) : std::nullopt;
    // The nearest ancestor that paints something decides. The walk ends at the window, for which
    // fillOf returns Plain or Mixed, so it does not go on into a window's owner.
    for (const QWidget* ancestor = view.parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        QColor colour;
        switch (fillOf(*ancestor, colour)) {
        case Fill::Plain:
            return colour;
        case Fill::Mixed:
            return std::nullopt;
        case Fill::Nothing:
            break;
        }
    }
    return std::nullopt;
}

LayerCornerOverlay::LayerCornerOverlay(LayerBackedView& view)
    : QWidget(&view)
    , m_view(view)
{
    setObjectName(QStringLiteral("_tolvan_layer_corners"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view.rect());
}

void LayerCornerOverlay::paintEvent(QPaintEvent*)
{
    // The view may have dropped its layer while the overlay stays; then there is nothing to paint.
    const ViewLayer* layer = m_view.layer();
    if (!layer)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = m_view.layerShape();

    if (layer->cornerRadius > 0) {
        if (const auto backdrop = cornerBackdrop(m_view)) {
            const QPainterPath& corners = cornersOutside(shape);
            if (backdrop->alpha() == 0) {
                // Clear erases the pixels, including what children painted there, and the black
                // brush only supplies coverage. The mode has to be set back, or the border below
                // would erase too.
                painter.setCompositionMode(QPainter::CompositionMode_Clear);
                painter.fillPath(corners, Qt::black);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } else {
                painter.fillPath(corners, *backdrop);
            }
        }
    }

    if (layer->borderWidth > 0 && layer->borderColor && layer->borderColor->alpha() > 0) {
        // The border lies inside the bounds and follows the corners, as a
        // ring between the shape and the shape inset by the width.
        const QRectF bounds = rect();
        // Past half the shorter side the inset shape would turn inside out: on a 40 by 10 view a
        // width of 8 becomes 5.
        const double width = std::min(layer->borderWidth, std::min(bounds.width(), bounds.height()) / 2.0);
        const double outerRadius = std::min(std::max(layer->cornerRadius, 0.0), std::min(bounds.width(), bounds.height()) / 2.0);
        // The inner curve keeps the ring evenly thick: radius 12 and width 2 give 10, while width
        // 16 gives 0, a square inner corner.
        const double innerRadius = std::max(outerRadius - width, 0.0);
        painter.fillPath(ring(shape, width, innerRadius), *layer->borderColor);
    }
}

const QPainterPath& LayerCornerOverlay::cornersOutside(const QPainterPath& shape)
{
    // Subtracting paths is the dearest part of a frame of cards; the shape
    // changes only with the size and the layer's corners.
    if (!m_corners || m_corners->shape != shape || m_corners->bounds != rect()) {
        QPainterPath corners;
        corners.addRect(rect());
        m_corners = Cached { shape, rect(), 0, 0, corners.subtracted(shape) };
    }
    return m_corners->path;
}

// The returned reference points into the cache and holds until a later call replaces the entry.
// With width 2, a 100 by 40 view has an inner shape of 96 by 36.
const QPainterPath& LayerCornerOverlay::ring(const QPainterPath& shape, double width, double innerRadius)
{
    if (!m_ring || m_ring->shape != shape || m_ring->bounds != rect() || m_ring->width != width
        || m_ring->innerRadius != innerRadius) {
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(width, width, -width, -width), innerRadius, innerRadius);
        m_ring = Cached { shape, rect(), width, innerRadius, shape.subtracted(inner) };
    }
    return m_ring->path;
}

} // namespace TolvanUI
