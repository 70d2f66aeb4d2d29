/*
 * Draws a picture of three overlapping paper sheets, the top one with lines of text, and returns
 * it as a square image. The drawing uses a 256-unit grid scaled to the pixels asked for, and each
 * finished size is kept for later calls.
 */
#include <TolvanApp/Cards/MultipleDocumentsArtwork.h>

#include <Platform/MainThreadCheck.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <utility>

namespace Tolvan {

namespace {

// One sheet on a 256-unit grid: 150 × 190 with the top-right corner folded.
constexpr qreal kSheetWidth = 150;
constexpr qreal kSheetHeight = 190;
constexpr qreal kFold = 40;
constexpr qreal kMaxPixels = 4096;

// Runs from the top left through (110, 0) and (150, 40), which cuts the corner where the fold is
// drawn.
QPainterPath sheetOutline()
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(kSheetWidth - kFold, 0);
    path.lineTo(kSheetWidth, kFold);
    path.lineTo(kSheetWidth, kSheetHeight);
    path.lineTo(0, kSheetHeight);
    path.closeSubpath();
    return path;
}

void drawSheet(QPainter& painter, qreal angle, const QColor& paper, bool withText)
{
    painter.save();
    painter.translate(128, 136);
    painter.rotate(angle);
    // The last transform applies first: the sheet is centred on the origin, turned about its
    // middle, then moved to (128, 136).
    painter.translate(-kSheetWidth / 2, -kSheetHeight / 2);

    // A soft drop shadow, drawn as the outline shifted down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawPath(sheetOutline().translated(0, 3));

    painter.setBrush(paper);
    painter.setPen(QPen(QColor(150, 150, 158), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(sheetOutline());

    QPainterPath fold;
    fold.moveTo(kSheetWidth - kFold, 0);
    fold.lineTo(kSheetWidth - kFold, kFold);
    fold.lineTo(kSheetWidth, kFold);
    fold.closeSubpath();
    painter.setBrush(QColor(215, 215, 222));
    painter.drawPath(fold);

    if (withText) {
        painter.setPen(QPen(QColor(170, 170, 180), 7, Qt::SolidLine, Qt::RoundCap));
        const qreal lineLengths[] = { 70, 100, 90, 104, 60, 96, 80 };
        qreal y = 62;
        for (qreal length : lineLengths) {
            painter.drawLine(QPointF(22, y), QPointF(22 + length, y));
            y += 17;
        }
    }
    painter.restore();
}

QImage draw(qreal pointSide, qreal devicePixelRatio)
{
    // Rounded up to whole pixels: 21 points at ratio 1.5 are 31.5, so 32.
    const int pixels = static_cast<int>(std::ceil(pointSide * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 256.0, pixels / 256.0);
    // Painted from back to front; later sheets cover earlier ones.
    drawSheet(painter, -14, QColor(236, 236, 240), false);
    drawSheet(painter, 8, QColor(244, 244, 247), false);
    drawSheet(painter, -2, QColor(252, 252, 253), true);
    painter.end();
    // Set only after painting, because a painter on an image with a ratio would scale by it as
    // well.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace

QImage multipleDocumentsImage(qreal pointSide, qreal devicePixelRatio)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Written as !(x > 0) so that NaN is refused too; as a map key it would break the ordering.
    if (!(pointSide > 0) || !std::isfinite(pointSide) || !(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        return {};
    // Past this the picture is larger than any screen shows it.
    if (pointSide * devicePixelRatio > kMaxPixels)
        return {};
    // Shared without a lock, hence the main thread check. Entries are never removed, so each new
    // pair of size and ratio adds an image.
    static std::map<std::pair<qreal, qreal>, QImage> drawn;
    auto [found, isNew] = drawn.try_emplace({ pointSide, devicePixelRatio });
    if (isNew)
        found->second = draw(pointSide, devicePixelRatio);
    return found->second;
}

} // namespace Tolvan
