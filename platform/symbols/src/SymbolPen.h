#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <initializer_list>

namespace Platform::SymbolPen {

// The pieces every drawing is made of, on the 24-unit grid, in black: the
// caller tints the finished shape. Strokes are 2 units wide with round ends
// and joins, so all symbols look of one set.
constexpr qreal kStroke = 2.0;

inline void useStroke(QPainter& painter, qreal width = kStroke)
{
    painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

inline void useFill(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
}

inline QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

inline void stroke(QPainter& painter, const QPainterPath& path, qreal width = kStroke)
{
    useStroke(painter, width);
    painter.drawPath(path);
}

inline void strokeCircle(QPainter& painter, QPointF centre, qreal radius, qreal width = kStroke)
{
    useStroke(painter, width);
    painter.drawEllipse(centre, radius, radius);
}

inline void fillCircle(QPainter& painter, QPointF centre, qreal radius)
{
    useFill(painter);
    painter.drawEllipse(centre, radius, radius);
}

// Runs `draw` with clearing composition: what it draws is cut out of the
// shape drawn before, leaving it transparent.
template<typename Draw>
void knockOut(QPainter& painter, Draw draw)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    draw();
    painter.restore();
}

} // namespace Platform::SymbolPen
