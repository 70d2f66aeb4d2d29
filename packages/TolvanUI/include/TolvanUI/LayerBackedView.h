#pragma once

#include <TolvanUI/ViewLayer.h>

#include <Platform/Color.h>

#include <QWidget>

#include <optional>
#include <string_view>

namespace TolvanUI {

class LayerCornerOverlay;

// The kit's base view: a widget with a layer (ViewLayer) that fills it,
// borders it and rounds its corners. Background and border colours are kept
// as Platform::Color and resolved for the appearance the view draws in at
// every colour change and every appearance change, so a dynamic colour shows
// its dark variant once the view turns dark without being set again.
//
// Set inside an animating group (animate()), a colour moves from the one the
// layer shows to the new one on the animation clock; elsewhere, and on an
// appearance change, the layer takes it at once.
//
// Children are clipped to the rounded shape. Qt's widget masks are aliased,
// so where the colour behind the view is plain (an ancestor's plain fill, an
// auto-filled ancestor, the window's background, or nothing at all in or as
// a translucent window) a transparent-for-input overlay child, kept above the
// other children (put back on top whenever a child is added; a child that
// raises itself later covers it until then), paints the corners in that
// colour and the border over the children. Where it is not (a translucent fill behind, or a top-level view
// in an opaque window), the view takes a rounded mask instead. The choice is
// made again when the view is shown, moved to another parent, resized, its
// radius changes or its appearance changes.
//
// Main thread only. An ordinary widget, owned by its parent; the overlay is
// its child and goes with it. Subclasses extend what it draws and call
// updateLayerColors when they change what the colours are made from.
class LayerBackedView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::string_view kBackgroundColorKey = "layerBackgroundColor";
    static constexpr std::string_view kBorderColorKey = "layerBorderColor";

    // A zero frame, or the one given. Either way the view has a layer and no
    // colours; nothing is pushed to the layer until the first colour is set.
    explicit LayerBackedView(QWidget* parent = nullptr);
    explicit LayerBackedView(const QRect& frame, QWidget* parent = nullptr);
    ~LayerBackedView() override;

    // Absent clears the layer's colour; the border width stays as it was.
    virtual std::optional<Platform::Color> backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(std::optional<Platform::Color> color);
    virtual std::optional<Platform::Color> borderColor() const { return m_borderColor; }
    virtual void setBorderColor(std::optional<Platform::Color> color);

    // Read and written on the layer: 0 and no effect without one.
    virtual double borderWidth() const;
    virtual void setBorderWidth(double width);
    virtual double cornerRadius() const;
    virtual void setCornerRadius(double radius);

    // Resolves both colours for the view's appearance and pushes them to the
    // layer; the border width and corner radius stay as they are.
    virtual void updateLayerColors();

    // Views have a layer from the start. Turning it off drops it (the stored
    // colours stay); turning it on again makes a fresh one and pushes the
    // colours to it.
    bool wantsLayer() const { return m_layer.has_value(); }
    void setWantsLayer(bool wants);
    // The layer as last applied, or null without one.
    const ViewLayer* layer() const { return m_layer ? &*m_layer : nullptr; }

    // The one opaque colour this view fills its whole shape with, if it draws
    // such a plain fill: what the rounded corners of a view inside it are
    // painted with.
    virtual std::optional<QColor> plainFillColor() const;

    // The rounded shape the view fills and clips to, in its own coordinates.
    QPainterPath layerShape() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLayerColor(std::string_view key, std::optional<QColor> ViewLayer::*member, std::optional<QColor> target);
    void layerDidChange();
    void updateCornerClip();
    void ensureOverlay();

    std::optional<Platform::Color> m_backgroundColor;
    std::optional<Platform::Color> m_borderColor;
    std::optional<ViewLayer> m_layer { ViewLayer {} };
    LayerCornerOverlay* m_overlay { nullptr };
    bool m_hasOwnMask { false };
};

} // namespace TolvanUI
