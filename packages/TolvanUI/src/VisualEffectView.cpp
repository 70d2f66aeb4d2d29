/*
 * Fills the layer's shape with a colour chosen by material, beneath what the base class paints.
 * The setters store their value and go through apply(), which counts the change and asks for a
 * repaint.
 */
#include <TolvanUI/VisualEffectView.h>

#include <Platform/MainThreadCheck.h>

#include <QPainter>
#include <QPainterPath>

namespace TolvanUI {

VisualEffectView::VisualEffectView(VisualEffectMaterial material, VisualEffectBlendingMode blendingMode,
    VisualEffectState state, bool isEmphasized, QWidget* parent)
    : LayerBackedView(parent)
    , m_material(material)
    , m_blendingMode(blendingMode)
    , m_state(state)
    , m_isEmphasized(isEmphasized)
{
    // Construction counts as an apply too.
    apply();
}

void VisualEffectView::setMaterial(VisualEffectMaterial material)
{
    m_material = material;
    apply();
}

void VisualEffectView::setBlendingMode(VisualEffectBlendingMode mode)
{
    m_blendingMode = mode;
    apply();
}

void VisualEffectView::setState(VisualEffectState state)
{
    m_state = state;
    apply();
}

// The setters do not compare old and new values, so setting the same one again still counts and
// repaints.
void VisualEffectView::apply()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    ++m_applyCount;
    update();
}

QColor VisualEffectView::fillColor() const
{
    // Popovers stand out from the window behind them as the palette's base
    // (content) colour does; window materials are the window colour.
    switch (m_material) {
    case VisualEffectMaterial::Popover:
        return palette().color(QPalette::Base);
    case VisualEffectMaterial::WindowBackground:
    case VisualEffectMaterial::UnderWindowBackground:
    case VisualEffectMaterial::HUDWindow:
        break;
    }
    // Shared by the window materials and by any value outside the enumerators.
    return palette().color(QPalette::Window);
}

// Gives the fill only when it is fully opaque; an alpha of 254 already yields nothing.
std::optional<QColor> VisualEffectView::plainFillColor() const
{
    const QColor fill = fillColor();
    return fill.alpha() == 255 ? std::optional(fill) : std::nullopt;
}

void VisualEffectView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class paints, because a widget can
        // have just one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(layerShape(), fillColor());
    }
    LayerBackedView::paintEvent(event);
}

} // namespace TolvanUI
