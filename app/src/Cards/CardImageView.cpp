#include <TolvanApp/Cards/CardImageView.h>

#include <TolvanUI/AdaptiveScalingImageView.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/Symbols.h>

#include <QPainter>
#include <QPainterPath>

namespace Tolvan {

CardImageView::CardImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardImageView::setImage(const QImage& image)
{
    m_image = image;
    m_symbol.clear();
    update();
}

void CardImageView::setSymbol(const QString& name, qreal pointSize, const Platform::Color& tint)
{
    m_image = QImage();
    m_symbol = name;
    m_symbolPointSize = pointSize;
    m_tint = tint;
    update();
}

void CardImageView::setScaleToFillRatio(std::optional<qreal> ratio)
{
    m_scaleToFillRatio = ratio;
    update();
}

void CardImageView::setVerticalAlignment(VerticalAlignment alignment)
{
    m_verticalAlignment = alignment;
    update();
}

void CardImageView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

std::optional<QRectF> CardImageView::imageRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return std::nullopt;
    const QSizeF bounds = size();
    const QSizeF imageSize = m_image.deviceIndependentSize();
    std::optional<QRectF> target;
    if (m_scaleToFillRatio) {
        target = TolvanUI::adaptiveImageRect(bounds, imageSize, *m_scaleToFillRatio);
    } else if (!imageSize.isEmpty()) {
        const QSizeF fitted = imageSize.scaled(bounds, Qt::KeepAspectRatio);
        target = QRectF(QPointF((bounds.width() - fitted.width()) / 2, (bounds.height() - fitted.height()) / 2), fitted);
    }
    if (target && m_verticalAlignment == VerticalAlignment::Bottom && target->height() < bounds.height())
        target->moveBottom(bounds.height());
    return target;
}

bool CardImageView::event(QEvent* event)
{
    if (Platform::isAppearanceChange(*event))
        update();
    return QWidget::event(event);
}

void CardImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    } else {
        painter.setClipRect(rect());
    }
    if (!m_symbol.isEmpty()) {
        const qreal side = std::min<qreal>({ m_symbolPointSize, qreal(width()), qreal(height()) });
        QRectF square(0, 0, side, side);
        square.moveCenter(QRectF(rect()).center());
        if (m_verticalAlignment == VerticalAlignment::Bottom)
            square.moveBottom(height());
        Platform::paintSymbol(painter, m_symbol, square, m_tint.resolved(this));
        return;
    }
    if (const std::optional<QRectF> target = imageRect())
        painter.drawImage(*target, m_image);
}

} // namespace Tolvan
