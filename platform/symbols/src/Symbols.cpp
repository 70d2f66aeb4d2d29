/*
 * Turns a symbol's name into a tinted image, or paints it into a rectangle of a caller's painter.
 * Both routes look the name up first, then run its drawing on a separate transparent square and
 * replace the colour of whatever was covered, so drawings decide shape only. Nothing is cached:
 * each call renders afresh at the pixel size it needs.
 */
#include <Platform/Symbols.h>

#include "SymbolDrawings.h"

#include <QPainter>

#include <cmath>
#include <functional>

namespace Platform {

namespace {

constexpr qreal kGrid = 24.0;
// A symbol larger than this many pixels a side is refused rather than
// allocated: no screen draws one, and a bad size must not take the memory.
constexpr qreal kMaxPixels = 2048.0;

using Drawing = std::function<void(QPainter&)>;

// The match is exact and case-sensitive, and the first table holding the name wins. Each table
// ends at an entry whose name is null, so one without it would be read past its end.
std::optional<Drawing> drawingFor(const QString& name)
{
    for (const NamedSymbolDrawing* table : { kMarkSymbols, kObjectSymbols, kBrandSymbols }) {
        for (const NamedSymbolDrawing* entry = table; entry->name; ++entry) {
            if (name == QLatin1String(entry->name))
                return Drawing(entry->draw);
        }
    }
    // "1.circle" to "9.circle".
    if (name.size() == 8 && name.endsWith(QLatin1String(".circle")) && name[0] >= u'1' && name[0] <= u'9') {
        const int digit = name[0].digitValue();
        return Drawing([digit](QPainter& painter) { drawNumberCircle(painter, digit); });
    }
    return std::nullopt;
}

QImage render(const Drawing& draw, int side, const QColor& tint)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and leftover alpha would count as coverage when the
    // tint goes on.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / kGrid, side / kGrid);
    draw(painter);
    // Template tinting: the shape's coverage is kept, its colour replaced.
    painter.resetTransform();
    // SourceIn multiplies the tint's alpha by the alpha already there: a half-covered pixel under
    // a tint of alpha 128 ends near 64. The transform is reset first because image.rect() is in
    // pixels; at side 12 the 0.5 scale would tint only a 6 by 6 corner.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

} // namespace

// The digits here must match the range drawingFor accepts, or a listed name would have no drawing.
QStringList symbolNames()
{
    QStringList names;
    for (const NamedSymbolDrawing* table : { kMarkSymbols, kObjectSymbols, kBrandSymbols }) {
        for (const NamedSymbolDrawing* entry = table; entry->name; ++entry)
            names.append(QString::fromLatin1(entry->name));
    }
    for (int digit = 1; digit <= 9; ++digit)
        names.append(QString::number(digit) + QLatin1String(".circle"));
    return names;
}

bool hasSymbol(const QString& name)
{
    return drawingFor(name).has_value();
}

std::optional<QImage> symbolImage(const QString& name, qreal pointSize, const QColor& tint, qreal devicePixelRatio)
{
    const qreal pixels = pointSize * devicePixelRatio;
    // Both signs are checked because two negative factors give a positive product.
    if (!std::isfinite(pixels) || pointSize <= 0 || devicePixelRatio <= 0 || pixels > kMaxPixels)
        return std::nullopt;
    const auto draw = drawingFor(name);
    if (!draw)
        return std::nullopt;
    // Rounds up, so 16.5 points at ratio 1.5 (24.75 pixels) gives a 25-pixel side.
    QImage image = render(*draw, std::max(1, static_cast<int>(std::ceil(pixels))), tint);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

bool paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint)
{
    const auto draw = drawingFor(name);
    if (!draw)
        return false;
    const qreal side = std::min(rect.width(), rect.height());
    // An empty rectangle draws nothing but still returns true; false means only that the name is
    // unknown.
    if (!(side > 0))
        return true;
    // Knock-outs clear what they cover, so the symbol is drawn apart and
    // then laid over whatever the painter already holds.
    const qreal scale = std::sqrt(std::abs(painter.worldTransform().determinant()))
        * (painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    // With side 24, a painter scaled by 2 and a device ratio of 1.5, scale is 3 and the image 72
    // pixels wide. A shrinking painter still gets at least side pixels, and past the cap drawImage
    // enlarges the image.
    const qreal pixels = std::min(side * std::max(scale, 1.0), kMaxPixels);
    const QImage image = render(*draw, std::max(1, static_cast<int>(std::ceil(pixels))), tint);
    const QRectF target(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
    return true;
}

} // namespace Platform
