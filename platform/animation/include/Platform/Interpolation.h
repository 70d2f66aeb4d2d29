#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace Platform {

// The value at progress p between two values, component by component as
// to × p + (1 − p) × from: p = 0 gives exactly `from`, p = 1 exactly `to`,
// and a p outside 0…1 extrapolates. Further types join by declaring their
// own `interpolated` beside them.

inline double interpolated(double from, double to, double progress)
{
    return to * progress + (1.0 - progress) * from;
}

inline QPointF interpolated(const QPointF& from, const QPointF& to, double progress)
{
    return { interpolated(from.x(), to.x(), progress), interpolated(from.y(), to.y(), progress) };
}

inline QSizeF interpolated(const QSizeF& from, const QSizeF& to, double progress)
{
    return { interpolated(from.width(), to.width(), progress), interpolated(from.height(), to.height(), progress) };
}

// Origin and size as stored: a rectangle with a negative width keeps it.
inline QRectF interpolated(const QRectF& from, const QRectF& to, double progress)
{
    return { interpolated(from.topLeft(), to.topLeft(), progress), interpolated(from.size(), to.size(), progress) };
}

// Widget frames: origin and size interpolated, then rounded to whole pixels.
QRect interpolated(const QRect& from, const QRect& to, double progress);

// Colours mix premultiplied in RGB, so a fade from a transparent colour shows
// no dark fringe of the transparent colour's hidden components. The result is
// an RGB colour; the ends are returned as given.
QColor interpolated(const QColor& from, const QColor& to, double progress);

} // namespace Platform
