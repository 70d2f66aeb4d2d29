// Things and signs: clouds, tools, places, warnings, arrows, numbers.

#include "SymbolDrawings.h"
#include "SymbolPen.h"

#include <QFont>
#include <QtMath>

namespace Platform {

using namespace SymbolPen;

namespace {

const QPointF kCentre(12, 12);

// Joins a rounded bar and two circles into a single outline. The circles reach down to y = 16.5,
// inside the bar, which spans 11.5 to 20, so no gap shows between them. Uniting them matters
// because overlapping subpaths in one path would turn into holes under Qt's default odd-even fill.
QPainterPath cloud()
{
    QPainterPath base;
    base.addRoundedRect(QRectF(2, 11.5, 20, 8.5), 4.25, 4.25);
    QPainterPath left;
    left.addEllipse(QPointF(8.5, 12), 4.5, 4.5);
    QPainterPath right;
    right.addEllipse(QPointF(14.5, 10.5), 6, 6);
    return base.united(left).united(right).simplified();
}

void checkmarkIcloudFill(QPainter& p)
{
    useFill(p);
    p.drawPath(cloud());
    knockOut(p, [&] { stroke(p, polyline({ { 8.5, 14.5 }, { 11, 17 }, { 15.5, 11.5 } })); });
}

void icloudSlashFill(QPainter& p)
{
    useFill(p);
    p.drawPath(cloud());
    // A gap on each side of the slash keeps it apart from the cloud.
    knockOut(p, [&] { stroke(p, polyline({ { 3, 3 }, { 21, 21 } }), 5); });
    // Drawn after the cut, which would otherwise erase it. A 2-unit slash in a 5-unit cut leaves
    // 1.5 units clear on each side.
    stroke(p, polyline({ { 3.5, 3.5 }, { 20.5, 20.5 } }));
}

void magnifyingglass(QPainter& p)
{
    strokeCircle(p, QPointF(10, 10), 6.5);
    // The handle starts about 7.1 units from the lens's centre, within the ring's stroke (5.5 to
    // 7.5), so the two join without a gap.
    stroke(p, polyline({ { 15, 15 }, { 20.5, 20.5 } }), 2.5);
}

void gearshape(QPainter& p)
{
    QPainterPath gear;
    gear.addEllipse(kCentre, 7, 7);
    // Eight teeth at steps of 45 degrees make the full turn.
    for (int tooth = 0; tooth < 8; ++tooth) {
        QPainterPath box;
        // The tooth is laid out around the origin, pointing up from 5 to 10 units out. Its inner
        // end lies inside the body of radius 7, so the union has no gap at the root.
        box.addRoundedRect(QRectF(-1.9, -10, 3.8, 5), 1, 1);
        QTransform turn;
        // Qt applies the later call first: the tooth is rotated about the origin and then moved to
        // the centre. In the other order it would swing around the grid's corner.
        turn.translate(12, 12);
        turn.rotate(tooth * 45.0);
        gear = gear.united(turn.map(box));
    }
    // Because the parts were united and not just added, the stroke follows the outer edge and
    // draws no lines where the teeth enter the body.
    stroke(p, gear.simplified(), 1.8);
    strokeCircle(p, kCentre, 3, 1.8);
}

void safari(QPainter& p)
{
    strokeCircle(p, kCentre, 9.5);
    // Opposite corners mirror each other through the centre, their coordinates adding up to 24
    // (16.5 and 7.5, 13.4 and 10.6), so the needle stays centred.
    QPainterPath needle = polyline({ { 16.5, 7.5 }, { 13.4, 13.4 }, { 7.5, 16.5 }, { 10.6, 10.6 } });
    needle.closeSubpath();
    useFill(p);
    p.drawPath(needle);
}

void globe(QPainter& p)
{
    strokeCircle(p, kCentre, 9.5);
    useStroke(p, 1.5);
    p.drawEllipse(kCentre, 4, 9.5);
    p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
    // At 4.5 units from the centre the ring's half-width is √(9.5² − 4.5²), about 8.4. These lines
    // reach 7.8 to each side, so they end under the ring's 2-unit stroke and do not stick out.
    p.drawLine(QPointF(4.2, 7.5), QPointF(19.8, 7.5));
    p.drawLine(QPointF(4.2, 16.5), QPointF(19.8, 16.5));
}

void heart(QPainter& p)
{
    // The halves mirror each other about x = 12: a point at x on the left has its partner at 24 −
    // x, as with 2.5 and 21.5. Change both sides together.
    QPainterPath path;
    path.moveTo(12, 20.5);
    path.cubicTo(5, 15.5, 2.5, 12, 2.5, 8.5);
    path.cubicTo(2.5, 5.5, 4.8, 3.5, 7.5, 3.5);
    path.cubicTo(9.5, 3.5, 11, 4.8, 12, 6.5);
    path.cubicTo(13, 4.8, 14.5, 3.5, 16.5, 3.5);
    path.cubicTo(19.2, 3.5, 21.5, 5.5, 21.5, 8.5);
    path.cubicTo(21.5, 12, 19, 15.5, 12, 20.5);
    path.closeSubpath();
    stroke(p, path);
}

void squareAndArrowUp(QPainter& p)
{
    // The box is left open between 8.5 and 15.5 at the top, where the arrow's shaft passes
    // through.
    stroke(p, polyline({ { 8.5, 9 }, { 5, 9 }, { 5, 21 }, { 19, 21 }, { 19, 9 }, { 15.5, 9 } }));
    stroke(p, polyline({ { 12, 2.5 }, { 12, 14.5 } }));
    stroke(p, polyline({ { 8, 6.5 }, { 12, 2.5 }, { 16, 6.5 } }));
}

// Draws just the mark, so the square and the round symbol can each put their own frame around it.
void questionMark(QPainter& p)
{
    QPainterPath hook;
    hook.moveTo(9.3, 9.5);
    hook.cubicTo(9.3, 7.8, 10.5, 6.7, 12, 6.7);
    hook.cubicTo(13.6, 6.7, 14.7, 7.8, 14.7, 9.2);
    hook.cubicTo(14.7, 11.4, 12, 11.6, 12, 13.8);
    stroke(p, hook);
    fillCircle(p, QPointF(12, 17.2), 1.2);
}

void questionmarkApp(QPainter& p)
{
    useStroke(p);
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 4.5, 4.5);
    questionMark(p);
}

void questionmarkCircle(QPainter& p)
{
    strokeCircle(p, kCentre, 9.5);
    questionMark(p);
}

QPainterPath warningTriangle()
{
    QPainterPath path = polyline({ { 12, 3.5 }, { 21.5, 20 }, { 2.5, 20 } });
    path.closeSubpath();
    return path;
}

// Takes the ends of the bar and the centre of the dot as y positions, because the frames differ:
// in the triangle the bar starts at 9.5, below the narrow tip, while the circle has room from 6.8.
void exclamationMark(QPainter& p, qreal top, qreal bottom, qreal dot)
{
    stroke(p, polyline({ { 12, top }, { 12, bottom } }));
    fillCircle(p, QPointF(12, dot), 1.2);
}

void exclamationmarkTriangle(QPainter& p)
{
    stroke(p, warningTriangle());
    exclamationMark(p, 9.5, 13.5, 16.8);
}

void exclamationmarkTriangleFill(QPainter& p)
{
    // Stroked as well as filled, for the same rounded corners as the outline.
    useStroke(p);
    // With pen and brush both set, one drawPath fills the triangle and strokes its edge.
    p.setBrush(Qt::black);
    p.drawPath(warningTriangle());
    // The same positions as in the outlined triangle, so the mark does not shift between the two.
    knockOut(p, [&] { exclamationMark(p, 9.5, 13.5, 16.8); });
}

void exclamationmarkCircleFill(QPainter& p)
{
    fillCircle(p, kCentre, 10.5);
    knockOut(p, [&] { exclamationMark(p, 6.8, 12.8, 16.6); });
}

void clockArrowCirclepath(QPainter& p)
{
    const qreal radius = 8;
    const QRectF box(kCentre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    // The circle runs clockwise from the lower left round to the left, and
    // its head points back the way it came.
    const qreal start = 210;
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    // Qt counts angles counter-clockwise from three o'clock, so going −300 from 210 ends at −90,
    // the bottom of the circle. That leaves a gap of 60 degrees between the end and the start,
    // where the arrowhead goes.
    arc.arcTo(box, start, -300);
    stroke(p, arc);
    // The head sits at the arc's start, here about (5.1, 16).
    const QPointF tip = arc.pointAtPercent(0);
    const qreal angle = qDegreesToRadians(start);
    // The sines and cosines carry extra minus signs because y grows downwards. At 210 degrees this
    // gives (0.5, 0.87), right and down, towards the gap.
    const QPointF back(-std::sin(angle), -std::cos(angle)); // counter-clockwise along the circle
    const QPointF outward(std::cos(angle), -std::sin(angle));
    // Steps 2.8 units back from the tip, to about (3.7, 13.6); the two barbs then lie 2.2 units to
    // either side of that point, one outside the circle and one inside. All of it follows from
    // start, so changing that angle moves the head along.
    const QPointF tail = tip - back * 2.8;
    stroke(p, polyline({ tail + outward * 2.2, tip, tail - outward * 2.2 }));
    stroke(p, polyline({ { 12, 7.5 }, { 12, 12 }, { 15, 14 } }));
}

void arrowTriangleBranch(QPainter& p)
{
    stroke(p, polyline({ { 7, 21 }, { 7, 4 } }));
    stroke(p, polyline({ { 4, 7 }, { 7, 4 }, { 10, 7 } }));
    QPainterPath branch;
    branch.moveTo(7, 15);
    // The control points lie straight above the start and straight below the end, so the curve
    // leaves the trunk and meets the upper line vertically, without a kink.
    branch.cubicTo(7, 10.5, 17, 11.5, 17, 7);
    branch.lineTo(17, 4);
    stroke(p, branch);
    stroke(p, polyline({ { 14, 7 }, { 17, 4 }, { 20, 7 } }));
}

// An arrow onto a bar: where new things go, at the top or at the bottom.
void arrowUpToLine(QPainter& p)
{
    stroke(p, polyline({ { 5, 4 }, { 19, 4 } }));
    stroke(p, polyline({ { 12, 20 }, { 12, 9 } }));
    stroke(p, polyline({ { 7, 14 }, { 12, 9 }, { 17, 14 } }));
}

// The upward arrow mirrored about y = 12: each y here is 24 minus its partner there, such as 15
// for 9. Keep the two in step.
void arrowDownToLine(QPainter& p)
{
    stroke(p, polyline({ { 5, 20 }, { 19, 20 } }));
    stroke(p, polyline({ { 12, 4 }, { 12, 15 } }));
    stroke(p, polyline({ { 7, 10 }, { 12, 15 }, { 17, 10 } }));
}

} // namespace

// Outside the unnamed namespace because SymbolDrawings.h declares it for other sources.
void drawNumberCircle(QPainter& p, int digit)
{
    strokeCircle(p, kCentre, 9.5);
    // A default QFont is the application's font, so the digit's shape follows it.
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    // The digit becomes a path, so its 12-pixel size counts in grid units and scales with the
    // painter like the other shapes.
    QPainterPath text;
    text.addText(0, 0, font, QString::number(digit));
    const QRectF bounds = text.boundingRect();
    useFill(p);
    // The text was laid out from a baseline at the origin; this moves the middle of its actual
    // outline to the centre. A narrow 1 is thus centred as exactly as a wide 8, whatever spacing
    // the font puts around them.
    p.drawPath(text.translated(kCentre - bounds.center()));
}

// The numbered circles have no entry here: their drawing takes a digit as well and does not fit
// SymbolDrawing.
const NamedSymbolDrawing kObjectSymbols[] = {
    { "checkmark.icloud.fill", checkmarkIcloudFill },
    { "icloud.slash.fill", icloudSlashFill },
    { "magnifyingglass", magnifyingglass },
    { "gearshape", gearshape },
    { "safari", safari },
    { "globe", globe },
    { "heart", heart },
    { "square.and.arrow.up", squareAndArrowUp },
    { "questionmark.app", questionmarkApp },
    { "questionmark.circle", questionmarkCircle },
    { "exclamationmark.triangle", exclamationmarkTriangle },
    { "exclamationmark.triangle.fill", exclamationmarkTriangleFill },
    { "exclamationmark.circle.fill", exclamationmarkCircleFill },
    { "clock.arrow.circlepath", clockArrowCirclepath },
    { "arrow.triangle.branch", arrowTriangleBranch },
    { "arrow.up.to.line", arrowUpToLine },
    { "arrow.down.to.line", arrowDownToLine },
    { nullptr, nullptr },
};

} // namespace Platform
