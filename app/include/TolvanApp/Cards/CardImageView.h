#pragma once

#include <Platform/Color.h>

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace Tolvan {

// The pictures of the cards: an image, or a symbol of the kit's set drawn in
// a tint resolved at every paint (so it follows the appearance). An image is
// scaled proportionally up or down to fit, or, with a scale-to-fill ratio,
// fills the view when its shape is that alike (TolvanUI::adaptiveImageRect);
// it is drawn over what lies beneath, so transparent parts show the ground.
// A symbol is drawn in a square of its point size, centred. Vertically the
// picture is centred or sits on the bottom edge. Corners can be rounded.
//
// Asks for no room of its own: the layout gives it its size. Main thread
// only; an ordinary child widget.
class CardImageView final : public QWidget {
    Q_OBJECT
public:
    enum class VerticalAlignment { Center, Bottom };

    explicit CardImageView(QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    // A null image shows nothing.
    void setImage(const QImage& image);
    const QString& symbolName() const { return m_symbol; }
    qreal symbolPointSize() const { return m_symbolPointSize; }
    void setSymbol(const QString& name, qreal pointSize, const Platform::Color& tint);

    // None: fit. A ratio: fill when the shapes are at least that alike.
    std::optional<qreal> scaleToFillRatio() const { return m_scaleToFillRatio; }
    void setScaleToFillRatio(std::optional<qreal> ratio);
    void setVerticalAlignment(VerticalAlignment alignment);
    void setCornerRadius(qreal radius);

    // Where the image is drawn now, in the view's coordinates; none without
    // an image or room.
    std::optional<QRectF> imageRect() const;

    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QImage m_image;
    QString m_symbol;
    qreal m_symbolPointSize { 0 };
    Platform::Color m_tint;
    std::optional<qreal> m_scaleToFillRatio;
    VerticalAlignment m_verticalAlignment { VerticalAlignment::Center };
    qreal m_cornerRadius { 0 };
};

} // namespace Tolvan
