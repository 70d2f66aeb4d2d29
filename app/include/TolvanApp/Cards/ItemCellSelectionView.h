#pragma once

#include <Platform/Color.h>

#include <QPainterPath>
#include <QPointer>
#include <QWidget>


namespace Tolvan {

// What a card draws beyond its own edges: its soft shadow, and the
// selection ring, a rounded band reaching kRingWidth points beyond the card
// with the card's radius plus kRingWidth. A widget cannot paint outside
// itself, so this view is a sibling of its card, kept on the card's frame
// grown by the ring width and stacked just above the card; it paints only
// outside the card's rounded shape and lets every click through.
//
// The ring's alpha is a value of this view, animated on the kit's clock
// (Platform::setAnimatedValue), so fading it needs no graphics effect.
//
// Main thread only. Owned by its card, which deletes it; while the card has
// no parent it is a hidden child of the card.
class ItemCellSelectionView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRingWidth = 4;
    static constexpr double kRingRadius = 14;
    static constexpr double kCardRadius = 10;
    static constexpr std::string_view kAlphaKey = "selectionAlpha";

    explicit ItemCellSelectionView(QWidget& card);

    const Platform::Color& color() const { return m_color; }
    void setColor(const Platform::Color& color);
    // The ring's alpha as drawn now; an animation's present value.
    double alpha() const { return m_alpha; }
    // Inside an animating group the ring fades there.
    void setAlpha(double alpha);
    // The alpha last asked for: an animation's end value while one runs.
    double targetAlpha() const { return m_targetAlpha; }

    // Shadow colour (with its alpha), offset down and blur, in points.
    void setShadow(const Platform::Color& color, double offsetY, double blurRadius);

    // Follows the card: parent, frame, visibility and stacking.
    void followCard();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presentAlpha(double alpha);

    QPointer<QWidget> m_card;
    Platform::Color m_color;
    double m_alpha { 0 };
    double m_targetAlpha { 0 };
    Platform::Color m_shadowColor { Qt::transparent };
    double m_shadowOffsetY { 0 };
    double m_shadowBlur { 0 };

    // The shapes painted, for one size and shadow.
    struct Paths {
        QSize size;
        double shadowOffsetY;
        double shadowBlur;
        QPainterPath shadowWide;
        QPainterPath shadowNarrow;
        QPainterPath ring;
    };
    Paths paths() const;
};

} // namespace Tolvan
