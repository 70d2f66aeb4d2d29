#include "FileIcon.h"

#include "IconThemeFallback.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace Platform {

namespace {

QImage transparentImage(QSize pixelSize)
{
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void drawDocument(QPainter& painter, const QRectF& box)
{
    const qreal fold = box.width() * 0.3;
    QPainterPath page;
    page.moveTo(box.left(), box.top());
    page.lineTo(box.right() - fold, box.top());
    page.lineTo(box.right(), box.top() + fold);
    page.lineTo(box.right(), box.bottom());
    page.lineTo(box.left(), box.bottom());
    page.closeSubpath();
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPath(page);

    QPainterPath corner;
    corner.moveTo(box.right() - fold, box.top());
    corner.lineTo(box.right() - fold, box.top() + fold);
    corner.lineTo(box.right(), box.top() + fold);
    corner.closeSubpath();
    painter.setBrush(QColor(215, 215, 215));
    painter.drawPath(corner);
}

void drawFolder(QPainter& painter, const QRectF& box)
{
    const qreal tabHeight = box.height() * 0.15;
    const QRectF tab(box.left(), box.top(), box.width() * 0.4, tabHeight * 2);
    const QRectF body(box.left(), box.top() + tabHeight, box.width(), box.height() - tabHeight);
    const qreal radius = box.width() * 0.05;
    painter.setBrush(QColor(90, 150, 220));
    painter.drawRoundedRect(tab, radius, radius);
    painter.setBrush(QColor(120, 175, 235));
    painter.drawRoundedRect(body, radius, radius);
}

} // namespace

// Theme icons come in fixed sizes and QIcon never scales one up, so the
// picture is fitted here to give callers the size they asked for.
QImage fittedImage(const QImage& picture, QSize pixelSize, Enlarging enlarging)
{
    QImage image = transparentImage(pixelSize);
    const bool fits = picture.width() <= pixelSize.width() && picture.height() <= pixelSize.height();
    const QSize size = enlarging == Enlarging::Never && fits ? picture.size()
                                                             : picture.size().scaled(pixelSize, Qt::KeepAspectRatio);
    const QRect target(QPoint((pixelSize.width() - size.width()) / 2, (pixelSize.height() - size.height()) / 2), size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    return image;
}

QImage themeIcon(const QMimeType& mimeType, QSize pixelSize)
{
    ensureIconThemeFallback();
    for (const QString& name : { mimeType.iconName(), mimeType.genericIconName() }) {
        if (name.isEmpty())
            continue;
        const QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull())
            continue;
        // A ratio of 1: the caller asked for pixels, not points.
        const QPixmap pixmap = icon.pixmap(pixelSize, 1.0);
        if (!pixmap.isNull())
            return fittedImage(pixmap.toImage(), pixelSize);
    }
    return {};
}

QImage builtInIcon(BuiltInIcon icon, QSize pixelSize)
{
    QImage image = transparentImage(pixelSize);
    // A document is taller than wide and a folder wider than tall, as the
    // desktop's icons are; both keep a margin inside the square.
    const qreal side = std::min(pixelSize.width(), pixelSize.height());
    const QSizeF shape = icon == BuiltInIcon::Document ? QSizeF(side * 0.7, side * 0.875) : QSizeF(side * 0.875, side * 0.7);
    const QRectF box(QPointF((pixelSize.width() - shape.width()) / 2, (pixelSize.height() - shape.height()) / 2), shape);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), std::max(1.0, side / 64)));
    if (icon == BuiltInIcon::Document)
        drawDocument(painter, box);
    else
        drawFolder(painter, box);
    return image;
}

} // namespace Platform
