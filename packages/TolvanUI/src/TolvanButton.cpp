/*
 * Draws a push button in three styles and three sizes. The size picks the metrics and label font,
 * which sizeHint() and paintEvent() share, while the style decides the colours and whether a shape
 * is drawn behind the label. Colours are resolved at each paint, so a change of appearance needs
 * just a repaint.
 */
#include <TolvanUI/TolvanButton.h>

#include <TolvanUI/Fonts.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace TolvanUI {

namespace {

// Applied about the centre: a shape 200 wide loses 1 on either side.
constexpr qreal kPressedScale = 0.99;

// Lowers each component by `amount`, as a brightness adjustment does.
QColor darkened(QColor color, qreal amount)
{
    // Stops at zero, so a component of 0.05 lowered by 0.1 becomes 0. Alpha is left as it was.
    const auto lower = [&](float component) { return std::max(0.0f, component - static_cast<float>(amount)); };
    return QColor::fromRgbF(lower(color.redF()), lower(color.greenF()), lower(color.blueF()), color.alphaF());
}

// Scales the existing alpha instead of replacing it: 0.8 scaled by 0.5 gives 0.4.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

} // namespace

TolvanButtonMetrics tolvanButtonMetrics(TolvanButtonSize size)
{
    switch (size) {
    case TolvanButtonSize::Small: return { 12, 28, 100 };
    case TolvanButtonSize::Medium: return { 16, 34, 100 };
    case TolvanButtonSize::Large: return { 20, 50, 10 };
    }
    // Reached only by a value outside the enumerators, which is treated as Medium.
    return { 16, 34, 100 };
}

TolvanButton::TolvanButton(const QString& text, TolvanButtonStyle style, TolvanButtonSize size, ButtonWidth width,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_size(size)
    , m_width(width)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setText(text);
    // An inline button keeps to its hint; any other width takes the room its layout offers. The
    // height is fixed either way.
    setSizePolicy(width == ButtonWidth::Inline ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont TolvanButton::labelFont() const
{
    QFont font = preferredFont(m_size == TolvanButtonSize::Small ? TextStyle::Callout : TextStyle::Body);
    font.setWeight(QFont::Bold);
    return font;
}

QSize TolvanButton::sizeHint() const
{
    const TolvanButtonMetrics metrics = tolvanButtonMetrics(m_size);
    const QFontMetricsF fonts(labelFont());
    const QSizeF label = fonts.size(0, text());
    const qreal width = label.width() + 2 * metrics.horizontalPadding;
    // A label taller than the minimum, as with a large font, makes the button grow.
    const qreal height = std::max(metrics.minimumHeight, label.height());
    // Rounded up so that the label keeps its full width: 61.3 with padding of 16 a side is 93.3,
    // giving 94.
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize TolvanButton::minimumSizeHint() const
{
    // A stretched button may be narrower than its label, which then clips.
    return m_width == ButtonWidth::Inline ? sizeHint() : QSize(0, sizeHint().height());
}

bool TolvanButton::event(QEvent* event)
{
    if (Platform::isAppearanceChange(*event))
        update();
    return QAbstractButton::event(event);
}

void TolvanButton::paintEvent(QPaintEvent*)
{
    using Platform::Color;
    using Platform::SystemColor;
    const Platform::Appearance appearance = Platform::Appearance::of(this);
    const QColor accent = Color::system(SystemColor::ControlAccent).resolved(appearance);
    const bool pressed = isDown();
    const TolvanButtonMetrics metrics = tolvanButtonMetrics(m_size);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow lies 0.75 below and blurs 1 point; the rest shrinks around the centre.
    const QRectF bounds = QRectF(rect()).adjusted(1, 0.5, -1, -1.5);
    if (pressed) {
        // The painter applies these to a point in reverse order: the centre moves to the origin,
        // the scale is applied there, and the centre moves back.
        painter.translate(bounds.center());
        painter.scale(kPressedScale, kPressedScale);
        painter.translate(-bounds.center());
    }
    // A radius beyond half the height is cut to it, which gives round ends: for bounds 32 high,
    // 100 becomes 16, while 10 stays 10.
    const qreal radius = std::min(metrics.cornerRadius, bounds.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);

    QColor foreground;
    qreal pressedOpacity = 0.5;
    switch (m_style) {
    case TolvanButtonStyle::Filled: {
        foreground = Qt::white;
        pressedOpacity = 0.9;
        // Painted before the fill, which covers all but the lower edge where the fill is opaque.
        painter.fillPath(shape.translated(0, 0.75), withAlpha(accent, 0.25));
        const QColor fill = pressed ? darkened(accent, 0.1) : accent;
        painter.fillPath(shape, fill);
        QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        // Black at 13 of 255, about 5 percent, so the fill darkens slightly towards the bottom.
        shade.setColorAt(1, QColor(0, 0, 0, 13));
        painter.fillPath(shape, shade);
        break;
    }
    case TolvanButtonStyle::Gray: {
        foreground = accent;
        const QColor window = Color::system(SystemColor::WindowBackground).resolved(appearance);
        painter.fillPath(shape, pressed ? darkened(window, 0.1) : window);
        break;
    }
    // Draws no background, so pressing shows only in the fainter, slightly smaller label.
    case TolvanButtonStyle::Plain:
        foreground = accent;
        break;
    }

    painter.setFont(labelFont());
    // A pressed filled button keeps 0.9 of the label's opacity, the other styles 0.5.
    painter.setPen(pressed ? withAlpha(foreground, pressedOpacity) : foreground);
    const QRectF label = bounds.adjusted(metrics.horizontalPadding, 0, -metrics.horizontalPadding, 0);
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace TolvanUI
