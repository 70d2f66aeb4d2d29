#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace TolvanUI {

// Where an image of `image` size is drawn in `bounds`, centred: filling the
// bounds (cropped) when the two shapes are at least `scaleToFillRatio` alike
// (the smaller aspect ratio over the larger), fitted inside them otherwise.
// None when either size has no area: there is no shape to compare.
std::optional<QRectF> adaptiveImageRect(const QSizeF& bounds, const QSizeF& image, qreal scaleToFillRatio);

// Draws one image centred in its rectangle, filling it when the shapes are
// alike and fitting it otherwise (see adaptiveImageRect); the image replaces
// what lies beneath, its transparency included, and what falls outside is
// clipped. Draws nothing else, and nothing at all without an image or with a
// zero-size view or image.
//
// Main thread only; an ordinary child widget, owned by its parent.
class AdaptiveScalingImageView final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kDefaultScaleToFillRatio = 0.8;

    explicit AdaptiveScalingImageView(QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    // Always repaints, also for the same image.
    void setImage(const QImage& image);

    qreal scaleToFillRatio() const { return m_scaleToFillRatio; }
    // Shows at the next repaint; does not repaint by itself.
    void setScaleToFillRatio(qreal ratio) { m_scaleToFillRatio = ratio; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    qreal m_scaleToFillRatio { kDefaultScaleToFillRatio };
};

} // namespace TolvanUI
