/*
 * Places an image in a view and paints it there: close enough in shape to the view, it fills the
 * view and is cropped; otherwise it is shown whole. It is centred either way, and the rectangle is
 * worked out at each paint from the current size.
 */
#include <TolvanUI/AdaptiveScalingImageView.h>

#include <Platform/MainThreadCheck.h>

#include <QPainter>

#include <cmath>

namespace TolvanUI {

std::optional<QRectF> adaptiveImageRect(const QSizeF& bounds, const QSizeF& image, qreal scaleToFillRatio)
{
    // Written as a negation so that NaN sizes are refused along with zero and negative ones.
    if (!(bounds.width() > 0 && bounds.height() > 0 && image.width() > 0 && image.height() > 0))
        return std::nullopt;
    const qreal viewRatio = bounds.width() / bounds.height();
    const qreal imageRatio = image.width() / image.height();
    // A 200x100 view and a 100x100 image give ratios 2 and 1, so 0.5: a threshold up to 0.5 draws
    // 200x200 from y = -50, a higher one 100x100 from x = 50.
    const qreal similarity = 1 - std::abs(imageRatio - viewRatio) / std::max(imageRatio, viewRatio);
    const bool fill = scaleToFillRatio <= similarity;
    const bool imageTaller = imageRatio < viewRatio;
    // Filling matches the image's shorter side to the view, fitting its longer one.
    const qreal scale = fill == imageTaller ? bounds.width() / image.width() : bounds.height() / image.height();
    const QSizeF drawn = image * scale;
    return QRectF(QPointF((bounds.width() - drawn.width()) * 0.5, (bounds.height() - drawn.height()) * 0.5), drawn);
}

AdaptiveScalingImageView::AdaptiveScalingImageView(QWidget* parent)
    : QWidget(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
}

void AdaptiveScalingImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void AdaptiveScalingImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    const auto target = adaptiveImageRect(size(), m_image.deviceIndependentSize(), m_scaleToFillRatio);
    if (!target)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(*target, m_image);
}

} // namespace TolvanUI
