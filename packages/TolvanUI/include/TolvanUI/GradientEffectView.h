#pragma once

#include <Platform/Color.h>

#include <QWidget>

namespace TolvanUI {

// Paints a linear gradient over its whole rectangle: text cards lay it over
// the bottom of their text to fade it into the card. The angle runs
// counter-clockwise from the x axis with y up, so the default −90 puts the
// starting colour at the top and the ending colour at the bottom.
//
// Made without colours it draws nothing until one is assigned; the other one
// then keeps its initial value (white to start, black to end). Colours are
// resolved at every paint, in the appearance the view draws in.
//
// Main thread only; an ordinary child widget, owned by its parent.
class GradientEffectView final : public QWidget {
    Q_OBJECT
public:
    explicit GradientEffectView(QWidget* parent = nullptr);
    GradientEffectView(const Platform::Color& starting, const Platform::Color& ending, QWidget* parent = nullptr);

    const Platform::Color& startingColor() const { return m_starting; }
    const Platform::Color& endingColor() const { return m_ending; }
    qreal angle() const { return m_angle; }
    bool hasGradient() const { return m_hasGradient; }

    void setStartingColor(const Platform::Color& color);
    void setEndingColor(const Platform::Color& color);
    void setAngle(qreal degrees);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Platform::Color m_starting { Qt::white };
    Platform::Color m_ending { Qt::black };
    qreal m_angle { -90 };
    bool m_hasGradient { false };
};

} // namespace TolvanUI
