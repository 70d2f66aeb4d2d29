/*
 * Paints a two-colour linear gradient across the widget at a given angle. The setters store their
 * value and ask for a repaint; the colours are resolved against the widget's appearance while
 * painting. Nothing is drawn until a colour has been given.
 */
#include <TolvanUI/GradientEffectView.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

namespace TolvanUI {

GradientEffectView::GradientEffectView(QWidget* parent)
    : QWidget(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Mouse events pass through to whatever lies beneath the gradient.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

GradientEffectView::GradientEffectView(const Platform::Color& starting, const Platform::Color& ending, QWidget* parent)
    : GradientEffectView(parent)
{
    m_starting = starting;
    m_ending = ending;
    m_hasGradient = true;
}

void GradientEffectView::setStartingColor(const Platform::Color& color)
{
    m_starting = color;
    // Either colour setter is enough to turn painting on.
    m_hasGradient = true;
    update();
}

void GradientEffectView::setEndingColor(const Platform::Color& color)
{
    m_ending = color;
    m_hasGradient = true;
    update();
}

void GradientEffectView::setAngle(qreal degrees)
{
    m_angle = degrees;
    update();
}

bool GradientEffectView::event(QEvent* event)
{
    // No resolved colour is kept, so a repaint is all a change of appearance needs.
    if (Platform::isAppearanceChange(*event))
        update();
    return QWidget::event(event);
}

void GradientEffectView::paintEvent(QPaintEvent*)
{
    if (!m_hasGradient || width() <= 0 || height() <= 0)
        return;
    // The angle is given with y up; Qt's y runs down, hence the minus.
    const qreal radians = qDegreesToRadians(m_angle);
    // At 0 degrees the gradient runs left to right, at 90 from bottom to top.
    const QPointF direction(std::cos(radians), -std::sin(radians));
    // Long enough that the two ends touch the rectangle's far corners.
    const qreal length = std::abs(width() * direction.x()) + std::abs(height() * direction.y());
    const QPointF centre = QRectF(rect()).center();
    // The line is centred on the widget, half its length to each side. A 200 x 100 widget gets a
    // length of 200 at 0 degrees and 100 at 90.
    QLinearGradient gradient(centre - direction * length / 2, centre + direction * length / 2);
    const Platform::Appearance appearance = Platform::Appearance::of(this);
    gradient.setColorAt(0, m_starting.resolved(appearance));
    gradient.setColorAt(1, m_ending.resolved(appearance));
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}

} // namespace TolvanUI
