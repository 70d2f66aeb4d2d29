#include <TolvanApp/Tray/StatusImages.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Tolvan {

namespace {

constexpr qreal kScale = 2.0;

QColor glyphColour(bool dark) { return dark ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x24, 0x24, 0x24); }

// The board with its clip, in a 22-point square.
void drawClipboard(QPainter& painter, const QColor& colour)
{
    QPen outline(colour, 1.6);
    outline.setJoinStyle(Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(4.8, 4.8, 12.4, 14.4), 2.2, 2.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(8.0, 2.8, 6.0, 3.6), 1.2, 1.2);
}

// A sheet falling onto the board: above it at first, settling on it with
// a small bounce by the last frame.
void drawSheet(QPainter& painter, const QColor& colour, int frame)
{
    const double progress = static_cast<double>(frame) / DrawnStatusImages::kFrameCount;
    const double fall = -9.0 + 17.0 * std::min(1.0, progress * 1.25);
    const double bounce = progress > 0.8 ? std::sin((progress - 0.8) * 5 * M_PI) * 1.2 : 0.0;
    const double top = fall - bounce;
    const QRectF sheet(7.8, top, 6.4, 7.0);
    painter.setPen(Qt::NoPen);
    // A clear gap around the sheet keeps it apart from the board's lines.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(sheet.adjusted(-1.2, -1.2, 1.2, 1.2), 1.8, 1.8);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(colour);
    painter.drawRoundedRect(sheet, 1.0, 1.0);
}

QImage blank()
{
    QImage image(QSize(DrawnStatusImages::kSize, DrawnStatusImages::kSize) * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

std::optional<QImage> DrawnStatusImages::image(const QString& name, bool dark) const
{
    const QColor colour = glyphColour(dark);
    if (name == QLatin1String("0") || name == QLatin1String("disabled")) {
        QImage image = blank();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (name == QLatin1String("disabled")) {
            painter.setOpacity(0.45);
            drawClipboard(painter, colour);
            painter.setOpacity(1.0);
            painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(3.5, 18.5), QPointF(18.5, 3.5));
        } else {
            drawClipboard(painter, colour);
        }
        return image;
    }
    bool isNumber = false;
    const int frame = name.toInt(&isNumber);
    if (!isNumber || frame < 1 || frame > kFrameCount)
        return std::nullopt;
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawClipboard(painter, colour);
    // The sheet shows through the board's outline where it overlaps.
    painter.setClipRect(QRectF(0, 0, kSize, kSize));
    drawSheet(painter, colour, frame);
    return image;
}

} // namespace Tolvan
