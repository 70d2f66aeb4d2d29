#include <Platform/WindowShape.h>

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace Platform {

void setRoundedWindowMask(QWidget& window, double radius)
{
    const QRectF bounds(window.rect());
    const double clamped = std::min(radius, std::min(bounds.width(), bounds.height()) / 2.0);
    if (clamped <= 0 || bounds.isEmpty()) {
        window.clearMask();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(bounds, clamped, clamped);
    window.setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

} // namespace Platform
