// Marks and keys: checks, crosses, keyboard modifiers, arithmetic, chevrons.

#include "SymbolDrawings.h"
#include "SymbolPen.h"

namespace Platform {

using namespace SymbolPen;

namespace {

const QPointF kCentre(12, 12);

// Shared by the outlined and the filled circle, so the check sits in the same place in both.
QPainterPath smallCheck()
{
    return polyline({ { 7.5, 12.5 }, { 10.5, 15.5 }, { 16.5, 8.5 } });
}

void checkmark(QPainter& p) { stroke(p, polyline({ { 5, 12.5 }, { 10, 17.5 }, { 19, 6.5 } })); }

void checkmarkCircle(QPainter& p)
{
    strokeCircle(p, kCentre, 9.5);
    stroke(p, smallCheck());
}

void checkmarkCircleFill(QPainter& p)
{
    // A circle stroked at radius 9.5 with the 2-unit line reaches out to 10.5, so this disc has
    // the same outer edge as the outlined symbol.
    fillCircle(p, kCentre, 10.5);
    knockOut(p, [&] { stroke(p, smallCheck()); });
}

void xmark(QPainter& p)
{
    stroke(p, polyline({ { 6, 6 }, { 18, 18 } }));
    stroke(p, polyline({ { 18, 6 }, { 6, 18 } }));
}

void xmarkCircleFill(QPainter& p)
{
    fillCircle(p, kCentre, 10.5);
    // The arms end 3.5 units from the centre on each axis, about 4.9 along the diagonal, well
    // within the disc of 10.5, so the cut does not break its edge.
    knockOut(p, [&] {
        stroke(p, polyline({ { 8.5, 8.5 }, { 15.5, 15.5 } }));
        stroke(p, polyline({ { 15.5, 8.5 }, { 8.5, 15.5 } }));
    });
}

void control(QPainter& p) { stroke(p, polyline({ { 6, 14 }, { 12, 8 }, { 18, 14 } })); }

void option(QPainter& p)
{
    stroke(p, polyline({ { 3, 7 }, { 9, 7 }, { 15, 17 }, { 21, 17 } }));
    stroke(p, polyline({ { 14, 7 }, { 21, 7 } }));
}

void shift(QPainter& p)
{
    // The outline starts at the tip and goes clockwise; closing it draws the last slanted side and
    // joins it at the tip instead of leaving two loose ends.
    QPainterPath arrow = polyline({ { 12, 3.5 }, { 20.5, 12 }, { 16, 12 }, { 16, 20 }, { 8, 20 }, { 8, 12 }, { 3.5, 12 } });
    arrow.closeSubpath();
    stroke(p, arrow);
}

void command(QPainter& p)
{
    useStroke(p, 1.8);
    // The inner square's sides run on into a loop at each corner.
    p.drawLine(QPointF(9, 6), QPointF(9, 18));
    p.drawLine(QPointF(15, 6), QPointF(15, 18));
    p.drawLine(QPointF(6, 9), QPointF(18, 9));
    p.drawLine(QPointF(6, 15), QPointF(18, 15));
    // Angles are in degrees, counter-clockwise from three o'clock. Each loop covers three quarters
    // of a circle and leaves open the quarter that faces the middle. The first starts at 0, the
    // point (9, 6) where the left line ends, and sweeps 270 to (6, 9), where the upper line
    // begins. A negative sweep runs clockwise, for the mirrored corners.
    const struct {
        QPointF centre;
        qreal start;
        qreal sweep;
    } loops[] = { { { 6, 6 }, 0, 270 }, { { 18, 6 }, 180, -270 }, { { 6, 18 }, 90, 270 }, { { 18, 18 }, 90, -270 } };
    for (const auto& loop : loops) {
        // The radius of 3 is the distance from a loop's centre to the lines it joins; change it
        // together with the line positions above.
        const QRectF box(loop.centre - QPointF(3, 3), QSizeF(6, 6));
        QPainterPath arc;
        // Without this move, arcTo would first draw a line to the arc's start from the path's
        // initial point, (0, 0).
        arc.arcMoveTo(box, loop.start);
        arc.arcTo(box, loop.start, loop.sweep);
        p.drawPath(arc);
    }
}

void keyboard(QPainter& p)
{
    useStroke(p);
    p.drawRoundedRect(QRectF(2, 6, 20, 12), 2.5, 2.5);
    useFill(p);
    // Two rows of five keys, 3 units apart and 1.8 wide, which leaves gaps of 1.2.
    for (const qreal y : { 9.5, 12.5 }) {
        for (const qreal x : { 6.0, 9.0, 12.0, 15.0, 18.0 })
            p.drawRect(QRectF(x - 0.9, y - 0.9, 1.8, 1.8));
    }
    // The space bar, as thick as the keys are high.
    stroke(p, polyline({ { 8.5, 15.5 }, { 15.5, 15.5 } }), 1.8);
}

void chevronRight(QPainter& p) { stroke(p, polyline({ { 9, 5 }, { 16, 12 }, { 9, 19 } })); }

void plus(QPainter& p)
{
    stroke(p, polyline({ { 12, 5 }, { 12, 19 } }));
    stroke(p, polyline({ { 5, 12 }, { 19, 12 } }));
}

void minus(QPainter& p) { stroke(p, polyline({ { 5, 12 }, { 19, 12 } })); }

void ellipsis(QPainter& p)
{
    for (const qreal x : { 5.0, 12.0, 19.0 })
        fillCircle(p, QPointF(x, 12), 1.75);
}

void textJustifyLeading(QPainter& p)
{
    for (const qreal y : { 6.0, 10.0, 14.0 })
        stroke(p, polyline({ { 4, y }, { 20, y } }));
    stroke(p, polyline({ { 4, 18 }, { 13, 18 } }));
}

} // namespace

// New entries go above the null one, since a reader that stops there would not see them below it.
const NamedSymbolDrawing kMarkSymbols[] = {
    { "checkmark", checkmark },
    { "checkmark.circle", checkmarkCircle },
    { "checkmark.circle.fill", checkmarkCircleFill },
    { "xmark", xmark },
    { "xmark.circle.fill", xmarkCircleFill },
    { "control", control },
    { "option", option },
    { "shift", shift },
    { "command", command },
    { "keyboard", keyboard },
    { "chevron.right", chevronRight },
    { "plus", plus },
    { "minus", minus },
    { "ellipsis", ellipsis },
    { "text.justify.leading", textJustifyLeading },
    { nullptr, nullptr },
};

} // namespace Platform
