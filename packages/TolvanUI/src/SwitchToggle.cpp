/*
 * Draws a two-state switch on top of QAbstractButton, which keeps the checked state and handles
 * clicks and keys. Each paint works out the track and knob afresh from the checked, enabled and
 * focus states, so no drawing state is stored.
 */
#include <TolvanUI/SwitchToggle.h>

#include <TolvanUI/Palette.h>

#include <QPainter>
#include <QPainterPath>

namespace TolvanUI {

SwitchToggle::SwitchToggle(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

// The whole widget takes clicks, including the margin around the track.
bool SwitchToggle::hitButton(const QPoint& position) const { return rect().contains(position); }

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(kSize)).translated(
        (width() - kSize.width()) / 2.0, (height() - kSize.height()) / 2.0);
    const qreal radius = track.height() / 2;

    QColor fill = isChecked() ? Palette::accent().resolved(this) : Palette::quaternaryContent().resolved(this);
    // Halves the alpha the colour already has, so a translucent fill fades in proportion.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal inset = 1.5;
    const qreal side = track.height() - 2 * inset;
    // QRectF::right() is left plus width, so both ends get the same gap. A track 20 high has a
    // knob 17 across.
    const qreal x = isChecked() ? track.right() - inset - side : track.left() + inset;
    const QRectF knob(x, track.top() + inset, side, side);
    painter.setBrush(QColor(0, 0, 0, 40));
    // The shadow goes down first, half a unit lower, so the knob leaves just its lower rim
    // showing.
    painter.drawEllipse(knob.translated(0, 0.5));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(240, 240, 240));
    painter.drawEllipse(knob);

    if (hasFocus()) {
        // Just outside the track, in the margin kept for it, round at both
        // ends as the track is.
        QColor ring = Palette::accent().resolved(this);
        ring.setAlphaF(0.5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, kFocusRingWidth));
        // A pen is centred on its path; moving out by half its width puts the ring's inner edge on
        // the track's edge.
        const qreal half = kFocusRingWidth / 2.0;
        painter.drawRoundedRect(track.adjusted(-half, -half, half, half), radius + half, radius + half);
    }
}

} // namespace TolvanUI
