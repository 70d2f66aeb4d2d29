/*
 * Draws a filled, optionally outlined ellipse into a transparent image, sized in logical units and
 * backed by enough pixels for the given ratio.
 */
#include <TolvanUI/CircleImage.h>

#include <QPainter>

#include <cmath>

namespace TolvanUI {

namespace {

// Pin-board dots and menu images are small; anything past this is a fault.
constexpr qreal kMaxPixels = 4096;

} // namespace

QImage circleImage(const QColor& fill, const QColor& stroke, const QSizeF& size, qreal lineWidth, qreal devicePixelRatio)
{
    const QSizeF pixels = size * devicePixelRatio;
    // Under one pixel, or NaN, gives a null image.
    if (!(pixels.width() >= 1 && pixels.height() >= 1) || pixels.width() > kMaxPixels || pixels.height() > kMaxPixels)
        return {};
    QImage image(static_cast<int>(std::ceil(pixels.width())), static_cast<int>(std::ceil(pixels.height())),
        QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in logical units.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = std::isfinite(lineWidth) ? std::max(lineWidth, 0.0) : 0.0;
    const QRectF oval = QRectF(QPointF(0, 0), size).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(width > 0 ? QPen(stroke, width) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawEllipse(oval);
    return image;
}

} // namespace TolvanUI
