/*
 * Draws a widget with an optional layer: a background fill, rounded corners and a border. The view
 * paints the fill itself, while a LayerCornerOverlay above its children paints the border and
 * covers the corners; where the corners cannot be covered, a widget mask cuts them off. The
 * requested colours are kept apart from the layer's resolved ones, which are animated towards them
 * and worked out again on appearance changes. setWantsLayer(true) has to come before a border
 * width or corner radius is set.
 */
#include <TolvanUI/LayerBackedView.h>

#include "LayerCornerOverlay.h"

#include <Platform/AnimatedProperties.h>
#include <Platform/Appearance.h>
#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace TolvanUI {

namespace {

// Keeps the colour's red, green and blue and drops its alpha, so a fade changes opacity alone:
// opaque red (255, 0, 0, 255) gives (255, 0, 0, 0).
QColor clearOf(const std::optional<QColor>& colour)
{
    QColor clear = colour.value_or(QColor(Qt::transparent));
    clear.setAlpha(0);
    return clear;
}

} // namespace

LayerBackedView::LayerBackedView(QWidget* parent)
    : LayerBackedView(QRect(), parent)
{
}

LayerBackedView::LayerBackedView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setGeometry(frame);
}

LayerBackedView::~LayerBackedView() = default;

void LayerBackedView::setBackgroundColor(std::optional<Platform::Color> color)
{
    m_backgroundColor = std::move(color);
    updateLayerColors();
}

void LayerBackedView::setBorderColor(std::optional<Platform::Color> color)
{
    m_borderColor = std::move(color);
    updateLayerColors();
}

double LayerBackedView::borderWidth() const { return m_layer ? m_layer->borderWidth : 0.0; }

// Without a layer the width is dropped, not remembered for later. The overlay is created at the
// first positive width or radius and stays when they return to zero.
void LayerBackedView::setBorderWidth(double width)
{
    if (!m_layer)
        return;
    m_layer->borderWidth = width;
    if (width > 0)
        ensureOverlay();
    layerDidChange();
}

double LayerBackedView::cornerRadius() const { return m_layer ? m_layer->cornerRadius : 0.0; }

void LayerBackedView::setCornerRadius(double radius)
{
    if (!m_layer)
        return;
    m_layer->cornerRadius = radius;
    if (radius > 0)
        ensureOverlay();
    updateCornerClip();
    layerDidChange();
}

// Dropping the layer discards its width and radius, and a new one starts from the ViewLayer
// defaults. The requested colours survive in their own members, so updateLayerColors can apply
// them to the new layer.
void LayerBackedView::setWantsLayer(bool wants)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (wants == wantsLayer())
        return;
    if (wants) {
        m_layer.emplace();
        updateLayerColors();
    } else {
        m_layer.reset();
    }
    updateCornerClip();
    layerDidChange();
}

void LayerBackedView::updateLayerColors()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_layer)
        return;
    // Dynamic colours pick the variant of this view's appearance, which an
    // ancestor may have overridden.
    std::optional<QColor> background;
    std::optional<QColor> border;
    Platform::Appearance::of(this).performAsCurrentDrawingAppearance([&] {
        if (m_backgroundColor)
            background = m_backgroundColor->resolved();
        if (m_borderColor)
            border = m_borderColor->resolved();
    });
    applyLayerColor(kBackgroundColorKey, &ViewLayer::backgroundColor, background);
    applyLayerColor(kBorderColorKey, &ViewLayer::borderColor, border);
}

// Animates one colour of the layer, picked by the member pointer, to its target. From no colour to
// opaque blue, for instance, it runs from (0, 0, 255, 0) to (0, 0, 255, 255).
void LayerBackedView::applyLayerColor(std::string_view key, std::optional<QColor> ViewLayer::*member,
    std::optional<QColor> target)
{
    const std::optional<QColor> current = (*m_layer).*member;
    // During an animation the current value is a passing one that may equal the target by chance,
    // so an equal colour is skipped only when nothing is running.
    if (current == target && !Platform::isAnimating(*this, key))
        return;
    // An absent colour animates as the present one turning transparent (and
    // back), then is absent at the end.
    const QColor from = current.value_or(clearOf(target));
    const QColor to = target.value_or(clearOf(current));
    const bool clearsAtEnd = !target;
    Platform::setAnimatedValue<QColor>(*this, key, from, to, [this, member, to, clearsAtEnd](const QColor& value) {
        // The layer may have been removed since the animation began.
        if (!m_layer)
            return;
        if (clearsAtEnd && value == to)
            (*m_layer).*member = std::nullopt;
        else
            (*m_layer).*member = value;
        layerDidChange();
    });
}

// A fill counts as plain only when fully opaque; a translucent one would let what lies behind show
// through and so is no single known colour.
std::optional<QColor> LayerBackedView::plainFillColor() const
{
    if (m_layer && m_layer->backgroundColor && m_layer->backgroundColor->alpha() == 255)
        return m_layer->backgroundColor;
    return std::nullopt;
}

QPainterPath LayerBackedView::layerShape() const
{
    const QRectF bounds = rect();
    // The radius stops at half the shorter side: a 100 by 20 view with radius 30 gets 10, which
    // makes its ends half circles.
    const double radius = std::clamp(cornerRadius(), 0.0, std::min(bounds.width(), bounds.height()) / 2.0);
    QPainterPath shape;
    if (radius > 0)
        shape.addRoundedRect(bounds, radius, radius);
    else
        shape.addRect(bounds);
    return shape;
}

void LayerBackedView::layerDidChange()
{
    update();
    if (m_overlay)
        m_overlay->update();
}

// Must not run before the view's rectangle can be read, as the overlay takes its size from it;
// later sizes come from the Resize event.
void LayerBackedView::ensureOverlay()
{
    if (m_overlay)
        return;
    m_overlay = new LayerCornerOverlay(*this);
    m_overlay->raise();
    // Qt does not show a child added to a parent that is already visible, so it is shown by hand.
    if (isVisible())
        m_overlay->show();
}

void LayerBackedView::updateCornerClip()
{
    // Only a rounded view whose corners cannot be painted over takes a mask;
    // a mask of our own is dropped again once it is no longer needed.
    const bool needsMask = m_layer && cornerRadius() > 0 && !cornerBackdrop(*this);
    if (needsMask) {
        // A mask works in whole pixels, so these corners lack the smooth edge that the overlay
        // gives.
        setMask(QRegion(layerShape().toFillPolygon().toPolygon()));
        m_hasOwnMask = true;
    } else if (m_hasOwnMask) {
        clearMask();
        m_hasOwnMask = false;
    }
}

bool LayerBackedView::event(QEvent* event)
{
    // The base class goes first, so the work below sees the widget after its own handling of the
    // event.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        // Children added later stack above the overlay; put it back on top.
        if (m_overlay && static_cast<QChildEvent*>(event)->child() != m_overlay)
            m_overlay->raise();
        break;
    case QEvent::Resize:
        if (m_overlay)
            m_overlay->setGeometry(rect());
        // The mask is cut for one size and has to be made again for the new one.
        updateCornerClip();
        break;
    case QEvent::Show:
    case QEvent::ParentChange:
        // The backdrop depends on the ancestors, so a new parent can change whether a mask is
        // needed.
        updateCornerClip();
        break;
    default:
        if (Platform::isAppearanceChange(*event)) {
            updateLayerColors();
            updateCornerClip();
        }
        break;
    }
    return handled;
}

void LayerBackedView::paintEvent(QPaintEvent*)
{
    if (!m_layer || !m_layer->backgroundColor || m_layer->backgroundColor->alpha() == 0)
        return;
    QPainter painter(this);
    if (cornerRadius() > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(layerShape(), *m_layer->backgroundColor);
    } else {
        painter.fillRect(rect(), *m_layer->backgroundColor);
    }
}

} // namespace TolvanUI
