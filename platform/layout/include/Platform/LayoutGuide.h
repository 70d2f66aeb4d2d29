#pragma once

#include <Platform/LayoutAnchor.h>

#include <QObject>
#include <QRectF>

class QWidget;

namespace Platform {

// A rectangle that takes part in layout without being a widget: spacing
// between views, an area to centre in. Main thread only; owned by its widget
// (a Qt child) and gone with it, together with its constraints.
class LayoutGuide final : public QObject {
    Q_OBJECT
public:
    explicit LayoutGuide(QWidget& owningWidget);

    QWidget* owningWidget() const;
    // The solved rectangle in the owning widget's coordinates; empty until
    // the window has laid out.
    QRectF frame() const;

    LayoutItem item() { return LayoutItem(this); }
};

} // namespace Platform
